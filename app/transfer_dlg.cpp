/*
 * Runs a TransferRun behind a modal dialog and shows what it reports. User input, timer ticks and
 * posted tasks are passed to the run, followed by AfterEvent, which brings the OK button in line
 * with the run's state. The run answers through the display methods, and its call to Close ends
 * the event loop started by exec. Log, animation and byte counter each remember what was last
 * shown or when, so that frequent reports cost few repaints.
 */
#include "transfer_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "animate_ctrl.h"
#include "dialog_text.h"
#include "document_target.h"
#include "message_dlg.h"
#include "transfer_sink.h"
#include "vasko_doc.h"

namespace orv {

namespace {

// Control ids and text ids are separate sets: 1035 is the total time field as a control and the
// tooltip of Cancel as a text.
constexpr int kTransferDialog = 250;
constexpr int kCurrentFile = 1030;
constexpr int kTotalBytes = 1034;
constexpr int kFileBytes = 1032;
constexpr int kTotalTime = 1035;
constexpr int kIdle = 1033;
constexpr int kLog = 215;
constexpr int kPlaceholder = 730;
constexpr int kChunks = 1028;
constexpr int kOperations = 1027;
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
constexpr int kTextOk = 1;
constexpr int kTextCancel = 2;
constexpr int kTextStopAll = 1035;
constexpr int kTipTotalBytes = 3130;
constexpr int kTipFileBytes = 3131;
constexpr int kTipTotalTime = 3132;
constexpr int kTipIdle = 3133;
constexpr int kTickMs = 1000;

RunTarget TargetOf(CVaskoDoc& doc) {
    return DocumentTarget(doc);
}

QLabel* SunkenField(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    // Wide enough for a full time, so the fields keep their width while the values grow.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 000")) + 12);
    return label;
}

}  // namespace

// Takes off whole hours, minutes and seconds in turn. 7384056 leaves 184056 after 2 hours, 4056
// after 3 minutes and 56 after 4 seconds, giving "02:03:04 056". The floor at the end keeps a
// fraction such as 999.7 from being rounded up to a four-digit 1000. From 100 hours on, the first
// field simply gets wider.
std::string FormatRunTime(double t) {
    const double hours = std::floor(t / 3600000.0);
    t -= hours * 3600000.0;
    const double minutes = std::floor(t / 60000.0);
    t -= minutes * 60000.0;
    const double seconds = std::floor(t / 1000.0);
    t -= seconds * 1000.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02.0f:%02.0f:%02.0f %03.0f", hours, minutes, seconds, std::floor(t));
    return buf;
}

CTransferDlg::CTransferDlg(CVaskoDoc& doc, int attempts, std::shared_ptr<FarSideFactory> factory,
                           QWidget* parent)
    : CTransferDlg(TargetOf(doc), attempts, std::move(factory), parent) {}

CTransferDlg::CTransferDlg(RunTarget target, int attempts, std::shared_ptr<FarSideFactory> factory,
                           QWidget* parent)
    : CPaletteDialog(kTransferDialog, parent), m_stackSize(static_cast<int>(target.stack.Size())) {
    m_indices = {11, 5, 10, 10};
    AddColourOverride(kOperations, 4);
    for (int id : {kFileBytes, kIdle, kTotalBytes, kTotalTime}) AddColourOverride(id, 9);
    AddColourOverride(kPlaceholder, 11);
    AddColourOverride(kAnimationControl, 11);
    AddCaption(kOkButton, kTextOk);
    AddCaption(kCancelButton, kTextCancel);
    AddTooltip(kOkButton, kTextOk);
    AddTooltip(kCancelButton, kTextStopAll);
    AddTooltip(kTotalBytes, kTipTotalBytes);
    AddTooltip(kFileBytes, kTipFileBytes);
    AddTooltip(kTotalTime, kTipTotalTime);
    AddTooltip(kIdle, kTipIdle);
    EnableAnimation(kPlaceholder, kTransferClip);
    Build();
    InitPaletteDialog();

    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // The real time since the last tick, not the nominal second: a tick delayed by a busy
        // event loop still reports the full time passed.
        const int elapsed = static_cast<int>(m_sinceTick.restart());
        m_run->Tick(elapsed);
        AfterEvent();
    });
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CTransferDlg::Poll);
    m_logFlush.setSingleShot(true);
    connect(&m_logFlush, &QTimer::timeout, this, &CTransferDlg::FlushLog);

    // Made last, because the run gets this dialog as its display and poster and the controls it
    // reports to must exist by then.
    m_run = std::make_unique<TransferRun>(target, attempts, *this, *this, std::move(factory));
}

CTransferDlg::~CTransferDlg() {
    m_tick.stop();
    m_poll.stop();
    // The run goes first: it cuts its workers' channels, so nothing posts to this dialog after.
    m_run.reset();
}

void CTransferDlg::Build() {
    m_current = new QPlainTextEdit(this);
    m_current->setReadOnly(true);
    m_current->setFocusPolicy(Qt::NoFocus);
    m_current->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_current->setFixedHeight(m_current->fontMetrics().lineSpacing() * 2 + 2 * m_current->frameWidth() + 8);
    m_totalBytes = SunkenField(this);
    m_fileBytes = SunkenField(this);
    m_totalTime = SunkenField(this);
    m_idle = SunkenField(this);
    m_logView = new QPlainTextEdit(this);
    m_logView->setReadOnly(true);
    // 0 means no limit on lines; the length is bounded by AppendLog, which cuts m_log.
    m_logView->setMaximumBlockCount(0);
    m_logView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics fm(font());
    m_logView->setMinimumSize(fm.averageCharWidth() * 80, fm.lineSpacing() * 12);
    auto* placeholder = new QWidget(this);
    m_chunks = new QProgressBar(this);
    m_operations = new QProgressBar(this);
    for (QProgressBar* bar : {m_chunks, m_operations}) {
        bar->setTextVisible(false);
        // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1
        // here and wherever a range is set later.
        bar->setRange(0, 1);
        bar->setValue(0);
    }
    m_operations->setMinimumHeight(m_chunks->sizeHint().height() * 2);
    m_cancel = new QPushButton(this);
    m_ok = new QPushButton(this);
    m_cancel->setIcon(DialogIcon("process-stop", QStyle::SP_BrowserStop));
    m_ok->setIcon(DialogIcon("dialog-ok", QStyle::SP_DialogOkButton));
    m_ok->setEnabled(false);
    m_cancel->setAutoDefault(false);
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &CTransferDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &CTransferDlg::OnCancel);

    SetControl(kCurrentFile, m_current);
    SetControl(kTotalBytes, m_totalBytes);
    SetControl(kFileBytes, m_fileBytes);
    SetControl(kTotalTime, m_totalTime);
    SetControl(kIdle, m_idle);
    SetControl(kLog, m_logView);
    SetControl(kPlaceholder, placeholder);
    SetControl(kChunks, m_chunks);
    SetControl(kOperations, m_operations);
    SetControl(kOkButton, m_ok);
    SetControl(kCancelButton, m_cancel);

    auto* top = new QGridLayout;
    top->addWidget(m_current, 0, 0, 2, 1);
    top->addWidget(m_totalBytes, 0, 1);
    top->addWidget(m_fileBytes, 0, 2);
    top->addWidget(m_totalTime, 1, 1);
    top->addWidget(m_idle, 1, 2);
    top->setColumnStretch(0, 1);
    auto* bars = new QVBoxLayout;
    bars->addStretch(1);
    bars->addWidget(m_chunks);
    bars->addWidget(m_operations);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(placeholder);
    bottom->addLayout(bars, 1);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_logView, 1);
    layout->addLayout(bottom);
    setSizeGripEnabled(true);
}

// The display is reset before Open, so nothing the run reports while opening is wiped out. If the
// run closes during Open, the event loop is not entered and the result set by Close is returned.
// Polling starts only for a run that is still open.
int CTransferDlg::exec() {
    m_operations->setRange(0, std::max(1, m_stackSize));
    m_operations->setValue(0);
    m_current->clear();
    if (Animation()) Animation()->Seek(0);  // it moves only while data flows
    m_run->Open();
    if (m_run->Closed()) return result();  // nothing to run (no server URL)
    m_poll.start();
    return CPaletteDialog::exec();
}

TransferResult CTransferDlg::Result() const {
    TransferResult r;
    r.ok = m_run->Succeeded();
    r.totalTime = m_run->TotalTime();
    r.totalBytes = m_run->TotalBytes();
    r.errorCode = m_run->LastError();
    r.conflicts = m_run->Conflicts();
    // Filled in only for a failed run; after a success the field keeps its default.
    if (!r.ok) r.untrustedCertificate = m_run->UntrustedCertificate();
    return r;
}

void CTransferDlg::OnOk() {
    m_run->Ok();
    AfterEvent();
}

void CTransferDlg::OnCancel() {
    m_run->Cancel();
    AfterEvent();
}

void CTransferDlg::closeEvent(QCloseEvent* event) {
    // The close box: stops the animation and acts as Cancel; the window goes only when the run
    // lets it.
    if (m_run->MayCloseByCancel()) StopAnimation();
    OnCancel();
    // If Cancel ended the run at once, done() has already hidden the dialog and the event may
    // pass. While the run goes on, or a worker is still awaited, the window has to stay.
    if (isVisible() && (!m_run->Closed() || m_waitingForWorker))
        event->ignore();
    else
        event->accept();
}

// Even without a delay, and even from the user-interface thread, the task is queued and never runs
// inside the caller. The dialog is the context object of both calls, so tasks still pending when
// it is destroyed are dropped. AfterEvent follows each task because any of them may change what
// the buttons allow.
void CTransferDlg::Post(std::function<void()> task, int delayMs) {
    auto run = [this, task = std::move(task)] {
        task();
        AfterEvent();
    };
    if (delayMs <= 0)
        QMetaObject::invokeMethod(this, std::move(run), Qt::QueuedConnection);
    else
        QTimer::singleShot(delayMs, this, std::move(run));  // delays come from this thread only
}

void CTransferDlg::AfterEvent() {
    // Once closed, the buttons stay as Close left them; otherwise a late task could enable OK
    // again while a worker is awaited.
    if (m_run->Closed()) return;
    m_ok->setEnabled(m_run->MayCloseByOk());
    if (UnattendedRun() && m_run->Waiting() && !m_cancelPosted) {
        // Nobody is there to read the log: close as the user would, once what the worker
        // reported before it ended has been handled.
        m_cancelPosted = true;
        QMetaObject::invokeMethod(
            this, [this] { OnCancel(); }, Qt::QueuedConnection);
    }
}

// --- the display ---

void CTransferDlg::AppendLog(const std::string& line) {
    if (UnattendedRun()) std::cerr << line << std::endl;
    m_log.prepend(QString::fromStdString(line) + u'\n');
    // The newest text is at the front, so truncating drops the oldest. A log of 29,980 characters
    // plus a line of 40 and its line break makes 30,021, over the limit, and is cut to 16,384.
    // Cutting well below the limit keeps this from happening at every line.
    if (m_log.size() > kLogLimit) m_log.truncate(kLogKept);
    m_logDirty = true;
    // The first line shows at once, since the clock is not valid yet. A line coming 150 ms after
    // the last refresh starts the flush timer with the remaining 50 ms, and further lines in that
    // time wait for the same flush.
    if (m_sinceLogShown.isValid() && m_sinceLogShown.elapsed() < kDisplayThrottleMs) {
        // The newest lines still show when nothing follows them.
        if (!m_logFlush.isActive())
            m_logFlush.start(kDisplayThrottleMs - static_cast<int>(m_sinceLogShown.elapsed()));
        return;
    }
    FlushLog();
}

void CTransferDlg::FlushLog() {
    // A flush with nothing new must do nothing, as each real one also moves the operations bar a
    // step.
    if (!m_logDirty) return;
    m_logDirty = false;
    m_sinceLogShown.start();
    m_logView->setPlainText(m_log);
    StepBar(m_operations);
}

QString CTransferDlg::ShownLog() const {
    return m_logView->toPlainText();
}

void CTransferDlg::ShowMessage(int textId) {
    // Unattended, the message goes to standard error and ends the run instead.
    ShowMessageId(textId, this);
}

bool CTransferDlg::StartTimer() {
    // Restarted together with the timer, so the first tick does not count time from before the
    // start.
    m_sinceTick.start();
    m_tick.start();
    return true;
}

void CTransferDlg::StopTimer() {
    m_tick.stop();
}

// Ends the dialog at once or, if a worker is still running, when it has ended. The log is flushed
// first, so the last lines do not stay hidden behind the throttle.
void CTransferDlg::Close(bool ok) {
    m_tick.stop();
    m_poll.stop();
    FlushLog();
    StopAnimation();
    if (m_run->WorkerEnded()) {
        done(ok ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    // A worker left behind by a rough stop still uses the document: the dialog stays in front
    // (so the document cannot be closed) and its loop keeps running until the worker has ended.
    m_waitingForWorker = true;
    // Neither button can act while waiting, and closeEvent refuses the close box through
    // m_waitingForWorker.
    m_ok->setEnabled(false);
    m_cancel->setEnabled(false);
    auto* wait = new QTimer(this);
    // The outcome is copied into the check, so the dialog ends with the result the run asked for,
    // however long the worker takes.
    connect(wait, &QTimer::timeout, this, [this, wait, ok] {
        if (!m_run->WorkerEnded()) return;
        wait->stop();
        m_waitingForWorker = false;
        done(ok ? QDialog::Accepted : QDialog::Rejected);
    });
    wait->start(kPollMs);
}

// Stops at the maximum: the steps are a sign of life and may outnumber the operations.
void CTransferDlg::StepBar(QProgressBar* bar) {
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
}

// ShowStatus and Poll share this clock, so together they move at most one frame per 200 ms. After
// frame 9 comes frame 0.
void CTransferDlg::AnimationStep() {
    if (m_sinceAnimation.isValid() && m_sinceAnimation.elapsed() < kDisplayThrottleMs) return;
    m_sinceAnimation.start();
    m_frame = (m_frame + 1) % kAnimationFrames;
    if (Animation()) Animation()->Seek(m_frame);
}

void CTransferDlg::ShowStatus(int kind, std::int64_t value) {
    switch (kind) {
        case kStatusCurrentFile:
            m_current->setPlainText(QString::fromStdString(m_run->CurrentFile()));
            StepBar(m_operations);
            break;
        case kStatusListProgress:
            // The value packs two 16-bit numbers: the upper half is the maximum, the lower half
            // the position. 0x000C0005 gives a range of 0 to 12 with the bar at 5.
            m_operations->setRange(0, std::max(1, static_cast<int>((value >> 16) & 0xFFFF)));
            m_operations->setValue(static_cast<int>(value & 0xFFFF));
            m_current->clear();
            break;
        case kStatusFileFollowed:
            // Another connection's file, already under way: the next poll fills its bar.
            m_current->setPlainText(QString::fromStdString(m_run->CurrentFile()));
            [[fallthrough]];
        case kStatusFileChunks:
            m_chunks->setRange(0, std::max(1, static_cast<int>(value & 0xFFFF)));
            m_chunks->setValue(0);
            m_fileBytes->clear();
            // No real count is -1, so the next poll fills the emptied field even if the new file
            // has the same byte count as the last.
            m_shownBytes = -1;
            break;
        default:
            break;
    }
    AnimationStep();
}

// An unchanged byte count returns early, which also lets the animation stand still while no data
// flows.
void CTransferDlg::Poll() {
    const std::int64_t bytes = m_run->FileBytes();
    if (bytes == m_shownBytes) return;
    m_shownBytes = bytes;
    m_fileBytes->setText(QString::number(bytes));
    // Limited to the bar's maximum while still 64 bits wide, so the narrowing to int cannot
    // overflow.
    m_chunks->setValue(static_cast<int>(std::min<std::int64_t>(m_run->FileChunks(), m_chunks->maximum())));
    AnimationStep();
}

// The idle time is set at each call, the totals only when they differ from what is shown. Those
// start at -1, so a first total of 0 is displayed too.
void CTransferDlg::ShowIdle(int milliseconds) {
    m_idle->setText(QString::fromStdString(FormatRunTime(milliseconds)));
    if (m_run->TotalTime() != m_shownTotalTime) {
        m_shownTotalTime = m_run->TotalTime();
        m_totalTime->setText(QString::fromStdString(FormatRunTime(m_shownTotalTime)));
    }
    if (m_run->TotalBytes() != m_shownTotalBytes) {
        m_shownTotalBytes = m_run->TotalBytes();
        // The total is a double; this prints it as a whole number without an exponent, however
        // large.
        m_totalBytes->setText(QString::asprintf("%.0f", m_shownTotalBytes));
    }
    Redraw();
}

void CTransferDlg::Redraw() {
    update();
}

QString CTransferDlg::CurrentFileText() const {
    return m_current->toPlainText();
}

// Gives an empty string for an id whose control is missing or not a label. Bar() likewise gives
// null for anything but a progress bar.
QString CTransferDlg::FieldText(int id) const {
    if (const auto* label = qobject_cast<const QLabel*>(Control(id))) return label->text();
    return {};
}

QProgressBar* CTransferDlg::Bar(int id) const {
    return qobject_cast<QProgressBar*>(Control(id));
}

}  // namespace orv
