// Build-time tool: the usage text (docs/usage.txt, exactly what
// `kolvex --help` prints) made into what the build needs of it.
//
//   usage_text help USAGE.txt OUT.inc
//       the text as C++ string literals, one a line, for --help
//   usage_text man USAGE.txt TEMPLATE.in VERSION OUT.1
//       the man page: TEMPLATE with each line "@HEADING@" replaced by that
//       section of the usage text in troff, its heading included,
//       "@VERSION@" by VERSION, and
//       its comment lines (its notes to whoever edits it) left out
//
// The usage text is sections: a heading at the left margin, then its lines
// indented by four spaces. In a section, a line indented by four more
// spaces continues the entry above it (an option and its description), as
// does the text after three spaces or more in "0   the program ended ...".
// Every section must land in the man page, and every placeholder must name
// a section, so that nothing is written twice or lost.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Section {
  std::string heading;
  std::vector<std::string> lines;  // without the section's indent; "" between paragraphs
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Section> parseUsage(const std::string& path) {
  const std::string text = readFile(path);
  if (text.empty() || text.back() != '\n')
    throw std::runtime_error(path + ": the text must end a line");
  std::vector<Section> sections;
  int number = 0;
  for (const std::string& line : splitLines(text)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (line.find_first_of("\t\r") != std::string::npos)
      throw std::runtime_error(where + "tabs and carriage returns have no place here");
    if (!line.empty() && line.back() == ' ') throw std::runtime_error(where + "trailing space");
    if (line.empty()) {
      if (!sections.empty()) sections.back().lines.emplace_back();
    } else if (line[0] != ' ') {
      sections.push_back({line, {}});
    } else if (line.compare(0, 4, "    ") != 0 || sections.empty()) {
      throw std::runtime_error(where + "a section's lines are indented by four spaces");
    } else {
      sections.back().lines.push_back(line.substr(4));
    }
  }
  for (Section& s : sections)
    while (!s.lines.empty() && s.lines.back().empty()) s.lines.pop_back();
  return sections;
}

// --- help ---

std::string cLiterals(const std::string& text) {
  std::string out = "// Made from docs/usage.txt by devtools/usage_text.cpp: change it there.\n";
  for (const std::string& line : splitLines(text)) {
    out += '"';
    for (unsigned char c : line + "\n") {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c >= 0x7f) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        out += octal;
      } else {
        out += static_cast<char>(c);
      }
    }
    out += "\"\n";
  }
  return out;
}

// --- man ---

// How the words of a piece of text are set.
enum class Style {
  kPlain,    // as they are (the NAME line)
  kCommand,  // a command line: the program and its subcommand and options bold,
             // the values to give (words in capitals) italic
  kTag,      // an option or an exit status: as a command line, numbers bold
  kProse,    // options bold, the values of the entry being described italic
};

bool isValueWord(const std::string& w) {
  if (w.empty() || !std::isupper(static_cast<unsigned char>(w[0]))) return false;
  for (unsigned char c : w)
    if (!std::isupper(c) && !std::isdigit(c) && c != '-') return false;
  return true;
}

bool isNumber(const std::string& w) {
  if (w.empty()) return false;
  for (unsigned char c : w)
    if (!std::isdigit(c)) return false;
  return true;
}

// Escapes text for troff: backslashes, and minus signs (every hyphen here
// is one in an option or a name that must not become a dash).
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '/' ||
         c == '_';
}

// One line of text in troff, its words set in `style`; `values` are the words
// set italic in prose.
std::string troffLine(const std::string& line, Style style, const std::set<std::string>& values) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (!isWordChar(line[i])) {
      out += escape(std::string(1, line[i++]));
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && isWordChar(line[end])) ++end;
    std::string word = line.substr(i, end - i);
    // A full stop after a word is not part of it.
    std::string after;
    while (word.size() > 1 && word.back() == '.') {
      after.insert(after.begin(), word.back());
      word.pop_back();
    }
    const bool option = word.size() > 2 && word.compare(0, 2, "--") == 0;
    bool bold = false, italic = false;
    switch (style) {
      case Style::kPlain:
        break;
      case Style::kTag:
        bold = isNumber(word);
        [[fallthrough]];
      case Style::kCommand:
        bold = bold || option || word == "kolvex" || word == "convert";
        italic = !bold && isValueWord(word);
        break;
      case Style::kProse:
        bold = option;
        italic = !bold && values.count(word) > 0;
        break;
    }
    const std::string text = escape(word);
    out += bold ? "\\fB" + text + "\\fR" : italic ? "\\fI" + text + "\\fR" : text;
    out += escape(after);
    i = end;
  }
  // A line that starts with a dot or an apostrophe would be a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string proseLine(const std::string& line, const std::set<std::string>& values) {
  // A command line quoted in the text ("kolvex --script SCRIPT ...").
  const bool command = line.compare(0, 7, "kolvex ") == 0;
  return troffLine(line, command ? Style::kCommand : Style::kProse, values);
}

// The values named in a tag ("--scale N" -> N).
std::set<std::string> valuesOf(const std::string& tag) {
  std::set<std::string> values;
  std::istringstream words(tag);
  for (std::string w; words >> w;)
    if (isValueWord(w)) values.insert(w);
  return values;
}

// In the synopsis, a line set in this far or more is a note on the command
// above it.
constexpr std::size_t kNoteIndent = 20;

std::size_t indentOf(const std::string& line) {
  const std::size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

std::string troffSection(const Section& section) {
  const std::vector<std::string>& lines = section.lines;
  std::string out;
  if (section.heading == "NAME") {
    for (const std::string& l : lines) out += troffLine(l, Style::kPlain, {}) + "\n";
    return out;
  }
  if (section.heading == "SYNOPSIS") {
    // As laid out: the command lines, and what each is for beside or below
    // it (after three spaces or more, or far to the right on a line of its
    // own).
    out += ".nf\n";
    for (const std::string& l : lines) {
      const std::size_t indent = indentOf(l);
      const std::size_t gap = l.find("   ", indent);
      if (indent >= kNoteIndent || gap == std::string::npos) {
        out += troffLine(l, indent >= kNoteIndent ? Style::kPlain : Style::kCommand, {}) + "\n";
      } else {
        out += troffLine(l.substr(0, gap), Style::kCommand, {}) +
               troffLine(l.substr(gap), Style::kPlain, {}) + "\n";
      }
    }
    return out + ".fi\n";
  }
  bool paragraph = false;  // a blank line came: a new paragraph before the next text
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) {
      paragraph = true;
      continue;
    }
    if (indentOf(line) != 0) {
      // A line set in further, not under an entry: it goes on with the line
      // above (a command line's options that did not fit on it).
      const std::string text = line.substr(indentOf(line));
      out += troffLine(text, text[0] == '[' ? Style::kCommand : Style::kProse, {}) + "\n";
      continue;
    }
    const bool continued =
        i + 1 < lines.size() && !lines[i + 1].empty() && indentOf(lines[i + 1]) == 4;
    const std::size_t gap = line.find("   ");  // "0   the program ended ..."
    if (continued || gap != std::string::npos) {
      // An entry: the tag, then its description.
      const std::string tag = line.substr(0, gap);
      const std::set<std::string> values = valuesOf(tag);
      out += ".TP\n" + troffLine(tag, Style::kTag, {}) + "\n";
      if (gap != std::string::npos)
        out += proseLine(line.substr(line.find_first_not_of(' ', gap)), values) + "\n";
      while (i + 1 < lines.size() && !lines[i + 1].empty() && indentOf(lines[i + 1]) == 4)
        out += proseLine(lines[++i].substr(4), values) + "\n";
      paragraph = true;  // text after the entries is a paragraph of its own
      continue;
    }
    if (paragraph && !out.empty()) out += ".PP\n";
    paragraph = false;
    out += proseLine(line, {}) + "\n";
  }
  return out;
}

std::string manPage(const std::vector<Section>& sections, const std::string& templateText,
                    const std::string& version) {
  std::map<std::string, const Section*> byHeading;
  for (const Section& s : sections) byHeading[s.heading] = &s;
  std::set<std::string> placed;
  std::string out =
      ".\\\" Made from docs/kolvex.1.in and docs/usage.txt by devtools/usage_text.cpp.\n";
  for (const std::string& line : splitLines(templateText)) {
    if (line.compare(0, 3, ".\\\"") == 0) continue;  // the template's own notes
    std::string text = line;
    for (std::size_t at; (at = text.find("@VERSION@")) != std::string::npos;)
      text.replace(at, 9, version);
    if (text.size() > 2 && text.front() == '@' && text.back() == '@') {
      const std::string heading = text.substr(1, text.size() - 2);
      const auto found = byHeading.find(heading);
      if (found == byHeading.end())
        throw std::runtime_error("the template names " + heading +
                                 ", which the usage text does not have");
      if (!placed.insert(heading).second)
        throw std::runtime_error("the template names " + heading + " twice");
      out += heading.find(' ') == std::string::npos ? ".SH " + heading + "\n"
                                                    : ".SH \"" + heading + "\"\n";
      out += troffSection(*found->second);
    } else {
      out += text + "\n";
    }
  }
  for (const Section& s : sections)
    if (!placed.count(s.heading))
      throw std::runtime_error("the usage text's section " + s.heading +
                               " has no place in the template");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "help") {
      parseUsage(args[1]);  // checks the layout
      writeFile(args[2], cLiterals(readFile(args[1])));
      return 0;
    }
    if (args.size() == 5 && args[0] == "man") {
      writeFile(args[4], manPage(parseUsage(args[1]), readFile(args[2]), args[3]));
      return 0;
    }
    std::cerr << "usage: usage_text help USAGE.txt OUT.inc\n"
                 "       usage_text man USAGE.txt TEMPLATE.in VERSION OUT.1\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "usage_text: " << e.what() << "\n";
    return 1;
  }
}
