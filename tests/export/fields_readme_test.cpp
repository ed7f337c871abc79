// The export's field table in imputil/export/README.md names the fields of
// export_fields[], all of them and in their order, so that the table a
// reader goes by is the one the program writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imputil/export/export.h"

namespace {

// The backquoted names of the first cell of each row of the table headed
// "| field | value |", in order.
std::vector<std::string> readme_fields(const std::string& text) {
    std::vector<std::string> names;
    size_t at = text.find("\n| field | value |\n");
    if (at == std::string::npos) return names;
    at = text.find('\n', at + 1);         // the header row's end
    at = text.find('\n', at + 1) + 1;     // past the |---| row
    while (at < text.size() && text[at] == '|') {
        size_t end = text.find('\n', at);
        std::string row = text.substr(at, end - at);
        std::string first = row.substr(1, row.find('|', 1) - 1);
        for (size_t q = first.find('`'); q != std::string::npos; q = first.find('`', q + 1)) {
            size_t close = first.find('`', q + 1);
            if (close == std::string::npos) break;
            names.push_back(first.substr(q + 1, close - q - 1));
            q = close;
        }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return names;
}

TEST(ExportFields, TheReadmesTableNamesEveryFieldInItsOrder) {
    std::ifstream f(KV_SOURCE_DIR "/imputil/export/README.md", std::ios::binary);
    ASSERT_TRUE(f) << "imputil/export/README.md";
    std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::vector<std::string> table = readme_fields(text);
    std::vector<std::string> code;
    for (int i = 0; i < export_field_count; i++) code.push_back(export_fields[i].name);
    ASSERT_FALSE(table.empty()) << "no \"| field | value |\" table";
    for (size_t i = 0; i < std::max(table.size(), code.size()); i++) {
        std::string t = i < table.size() ? table[i] : "(none)", c = i < code.size() ? code[i] : "(none)";
        ASSERT_EQ(t, c) << "field " << i << ": the README's table against export_fields[]";
    }
}

}  // namespace
