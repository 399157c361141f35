#pragma once
// Parser of the text-table format: one text a line, "<number><TAB><text>"; '#' starts a comment
// line; in the text, \n \r \t and \\ stand for themselves. Unreadable lines are skipped.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct TextTableIssue {
    int line = 0;
    std::string what;
};

class TextTable {
public:
    // Parses `data`; problems (bad number, duplicate number) are collected, never fatal.
    void Parse(std::string_view data, std::vector<TextTableIssue>* issues = nullptr);
    const std::string* Find(int id) const;
    const std::map<int, std::string>& All() const { return m_texts; }

private:
    std::map<int, std::string> m_texts;
};

}  // namespace orv
