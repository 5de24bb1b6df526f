// Writes the manual page: the template with the --help text set in where it says %%USAGE%%, so
// that the page and --help are one text.
//   make_manpage TEMPLATE OUT
#include "core/cli/CommandLine.hpp"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Each line as troff shows it unfilled: backslashes and hyphens escaped, a line that would
// read as a request kept as text.
std::string asTroff(const std::string& text) {
    std::string out = ".nf\n";
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out += "\\&";
        for (const char c : line) {
            if (c == '\\')
                out += "\\e";
            else if (c == '-')
                out += "\\-";
            else
                out += c;
        }
        out += '\n';
    }
    return out + ".fi";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_manpage TEMPLATE OUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    const std::string mark = "%%USAGE%%";
    const size_t at = text.find(mark);
    if (!in || at == std::string::npos) {
        std::cerr << "make_manpage: no " << mark << " in " << argv[1] << "\n";
        return 1;
    }
    text.replace(at, mark.size(), asTroff(CommandLine::usage()));
    std::ofstream out(argv[2]);
    out << text;
    return out ? 0 : 1;
}
