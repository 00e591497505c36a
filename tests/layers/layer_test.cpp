// Reads the source tree as text: every include points down the layers, and every library names in its CMake
// dependencies each subsystem whose headers it compiles, so the build graph says what the code uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = CORVANE_SOURCE_DIR;

// Lower layers first: a subsystem may include its own headers and those of the subsystems before it.
const std::vector<std::string> kLayers = {"platform", "h323stack", "foundation", "audio", "usb", "notify",
                                          "engine",   "call",      "web",        "ui",    "app"};

int rankOf(const std::string& subsystem) {
  const auto it = std::find(kLayers.begin(), kLayers.end(), subsystem);
  return it == kLayers.end() ? -1 : static_cast<int>(it - kLayers.begin());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The project headers a file includes, as written ("engine/link_thread.h").
std::vector<std::string> projectIncludes(const fs::path& file) {
  static const std::regex includeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> includes;
  std::istringstream lines(readFile(file));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, includeLine)) includes.push_back(match[1]);
  }
  return includes;
}

// The subsystem an include path or a path below src/ belongs to, or "" outside the layers.
std::string subsystemOf(const std::string& path) {
  const std::string first = path.substr(0, path.find('/'));
  return rankOf(first) >= 0 && first != path ? first : std::string();
}

std::vector<fs::path> sourceFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceDir)) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string belowSource(const fs::path& file) { return fs::relative(file, kSourceDir).generic_string(); }

struct Library {
  std::string name;
  std::string subsystem;
  std::vector<fs::path> sources;
  std::vector<std::string> deps;
};

// The corvane_library(name SOURCES ... DEPS ...) calls of every CMakeLists.txt below src/.
std::vector<Library> libraries() {
  static const std::regex call(R"(corvane_library\(([^)]*)\))");
  std::vector<Library> found;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceDir)) {
    if (entry.path().filename() != "CMakeLists.txt") continue;
    const std::string text = readFile(entry.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
      std::istringstream words((*it)[1].str());
      Library library;
      words >> library.name;
      library.subsystem = subsystemOf(belowSource(entry.path()));
      std::string section;
      for (std::string word; words >> word;) {
        if (word == "SOURCES" || word == "DEPS") {
          section = word;
        } else if (section == "SOURCES") {
          library.sources.push_back(entry.path().parent_path() / word);
        } else if (section == "DEPS") {
          library.deps.push_back(word);
        }
      }
      found.push_back(library);
    }
  }
  return found;
}

TEST(Layers, EveryIncludePointsDownTheLayers) {
  std::vector<std::string> upward;
  for (const auto& file : sourceFiles()) {
    const std::string own = subsystemOf(belowSource(file));
    for (const auto& include : projectIncludes(file)) {
      const std::string used = subsystemOf(include);
      if (!used.empty() && rankOf(used) > rankOf(own)) upward.push_back(belowSource(file) + " -> " + include);
    }
  }
  EXPECT_TRUE(upward.empty()) << "includes of a higher layer:\n" << ::testing::PrintToString(upward);
}

TEST(Layers, EveryLibraryNamesTheSubsystemsItCompiles) {
  const auto all = libraries();
  ASSERT_GE(all.size(), kLayers.size()) << "the CMake files were not read";
  std::map<std::string, std::string> subsystemOfLibrary;
  for (const auto& library : all) subsystemOfLibrary[library.name] = library.subsystem;

  std::vector<std::string> unnamed;
  for (const auto& library : all) {
    std::set<std::string> named{library.subsystem};
    for (const auto& dep : library.deps) {
      if (subsystemOfLibrary.count(dep)) named.insert(subsystemOfLibrary[dep]);
    }
    // Follows the library's own headers, which compile as part of it; other subsystems' headers are uses.
    std::set<fs::path> seen;
    std::vector<fs::path> pending = library.sources;
    while (!pending.empty()) {
      const fs::path file = pending.back();
      pending.pop_back();
      if (!seen.insert(file).second || !fs::exists(file)) continue;
      for (const auto& include : projectIncludes(file)) {
        const std::string used = subsystemOf(include);
        if (used == library.subsystem) {
          pending.push_back(kSourceDir / include);
        } else if (!used.empty() && !named.count(used)) {
          unnamed.push_back(library.name + " (" + belowSource(file) + ") uses " + used);
          named.insert(used);
        }
      }
    }
  }
  EXPECT_TRUE(unnamed.empty()) << "libraries that compile another subsystem's headers without depending on it:\n"
                               << ::testing::PrintToString(unnamed);
}

}  // namespace
