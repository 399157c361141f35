// The selection properties from the comparison window: the selection built from the listing,
// the dialog, then its flags and action applied through the document.
#include "listing_model.h"
#include "selection_props.h"
#include "selection_props_dlg.h"
#include "vasko_doc.h"
#include "vasko_view.h"

namespace orv {

void CVaskoView::SelectionProperties() {
    memodir* current = m_doc.m_currentFolder;
    if (m_doc.m_busy || !m_doc.Root() || !current || m_textShown) return;
    // Row 0 (the shown folder itself) never belongs to the selection; without any other row the
    // selection is the shown folder alone.
    std::vector<memofik*> nodes;
    for (memofik* node : SelectedNodes())
        if (node != current) nodes.push_back(node);
    if (nodes.empty()) nodes.push_back(current);

    const SelectionSummary shown = SummarizeSelection(m_doc, std::move(nodes));
    SelectionChoice choice;
    if (!AskSelectionProperties(shown, choice, this)) return;

    // "Up to date" and "needs update" may destroy nodes of the shown folder, a transfer any
    // node: the panes read none until the refill.
    const int action = choice.action;
    const bool destroys = action == SA_NEEDS_UPDATE || action == SA_UP_TO_DATE;
    if (destroys) BeginBusy();
    SelectionChange change = ApplySelectionChoice(m_doc, shown, choice);
    if (action == SA_UPDATE) {
        (void)UpdateNodes(shown.nodes);  // size test, notices and typed confirmation included
        change = SelectionChange::Structure;
    } else if (IsTransferAction(action)) {
        BeginBusy();
        (void)RunSelectionTransfer(m_doc, shown, action);
        change = SelectionChange::Structure;
    } else if (action == SA_TODO) {
        ShowTodo(shown.nodes);
    }

    if (change == SelectionChange::Structure) {
        BeginBusy();
        (void)FinishSelectionChange(m_doc, change);
        EndBusy();
        Refill();
    } else {
        (void)FinishSelectionChange(m_doc, change);
        m_listing->CellsChanged();
    }
}

}  // namespace orv
