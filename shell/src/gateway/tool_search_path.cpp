/*
 * Builds a PATH value in two parallel flavours, Windows and Linux. Each flavour splits the
 * inherited PATH into entries, gathers candidate folders from the home folder and some environment
 * variables, appends the candidates that exist and are not listed yet, and joins the result.
 * Inherited entries stay in front in their own order, so a program found through them still wins
 * over one in an added folder. The environment and the file system are reached through the
 * functions of SearchPathInputs, so either flavour can run on either platform with made-up inputs.
 */
#include "gateway/tool_search_path.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace qv::gateway {
namespace {

// A path as its components: a root marker when it starts at a separator, then the non-empty
// names, leaving out "." parts (so "a//b/" and "a/./b" are the same path as "a/b").
std::vector<std::string_view> components(std::string_view path, std::string_view separators) {
  // The parts are views into path and must not outlive it. The root marker is "/" for either
  // separator, so "\a" and "/a" match under the Windows rules. A ".." stays an ordinary name and
  // is not resolved.
  std::vector<std::string_view> parts;
  if (!path.empty() && separators.find(path.front()) != std::string_view::npos) parts.push_back("/");
  std::size_t start = 0;
  // With "a//b" the loop sees "a", "" and "b" and drops the empty one. At the last name end
  // becomes path.size(), so start ends up one past it and the loop stops.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// A base that already ends in either separator gets no second one: "C:\" and "npm" give "C:\npm".
std::string join_windows(std::string base, std::string_view name) {
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  return base + std::string(name);
}

std::string join_linux(std::string base, std::string_view name) {
  if (!base.empty() && base.back() != '/') base += '/';
  return base + std::string(name);
}

using Joiner = std::string (*)(std::string, std::string_view);

// The installed node versions' bin folders, highest version folder name first (plain character
// order, as the folder names are compared).
std::vector<std::string> nvm_bins(const SearchPathInputs& in, const std::string& home, Joiner join) {
  std::string versions = join(join(join(home, ".nvm"), "versions"), "node");
  // Without such a folder the list is empty and no candidates come from here.
  std::vector<std::string> names = in.list_dir(versions);
  // Earlier entries are searched first, so the order decides which node is found. It goes by
  // characters, not by number: "v20.1.0" comes before "v18.2.0", and "v9.0.0" before both.
  std::sort(names.begin(), names.end(), std::greater<>());
  std::vector<std::string> out;
  for (const auto& name : names) out.push_back(join(join(versions, name), "bin"));
  return out;
}

std::optional<std::string> home_of(const SearchPathInputs& in) {
  if (auto home = in.env("HOME")) return home;
  return in.env("USERPROFILE");
}

// The order here is the search order among the added folders. Nothing is checked for existence
// yet, as merge does that; without a home folder the result is empty.
std::vector<std::string> home_candidates(const SearchPathInputs& in, Joiner join) {
  std::vector<std::string> out;
  auto home = home_of(in);
  if (!home) return out;
  out.push_back(join(join(*home, ".local"), "bin"));
  out.push_back(join(join(*home, ".claude"), "local"));
  out.push_back(join(join(*home, ".npm-global"), "bin"));
  out.push_back(join(join(*home, ".bun"), "bin"));
  out.push_back(join(join(*home, ".volta"), "bin"));
  for (auto& bin : nvm_bins(in, *home, join)) out.push_back(std::move(bin));
  return out;
}

// Grows its own copy of the list. A candidate is compared with the inherited entries and with the
// candidates added before it, so a folder named by two sources is appended once. Inherited entries
// are kept as they are, even missing or repeated ones. The equal function must belong to the same
// platform rules as the joiner that built the candidates.
std::vector<std::string> merge(std::vector<std::string> list, const std::vector<std::string>& candidates,
                               const SearchPathInputs& in, bool (*equal)(std::string_view, std::string_view)) {
  for (const auto& candidate : candidates) {
    if (!in.is_dir(candidate)) continue;
    bool listed = std::any_of(list.begin(), list.end(), [&](const std::string& e) { return equal(e, candidate); });
    if (!listed) list.push_back(candidate);
  }
  return list;
}

}  // namespace

std::vector<std::string> split_windows_path_list(std::string_view value) {
  std::vector<std::string> entries;
  // Without this return the push after the loop would turn an empty value into one empty entry.
  if (value.empty()) return entries;
  std::string current;
  bool quoted = false;
  for (char c : value) {
    // Quotes protect ";" and are dropped themselves: "C:\a;b";D:\c gives C:\a;b and D:\c. An
    // unclosed quote reaches to the end of the value.
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      entries.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next entry is
      // collected.
      current.clear();
    } else {
      current += c;
    }
  }
  entries.push_back(std::move(current));
  return entries;
}

std::string join_windows_path_list(const std::vector<std::string>& entries) {
  std::string out;
  bool first = true;
  for (const auto& entry : entries) {
    if (entry.find('"') != std::string::npos) continue;
    // The flag is needed because out can still be empty after a first, empty entry: "" and "a"
    // must give ";a", not "a". An entry that was left out doesn't clear it.
    if (!first) out += ';';
    first = false;
    if (entry.find(';') != std::string::npos) {
      out += '"' + entry + '"';
    } else {
      out += entry;
    }
  }
  return out;
}

bool windows_paths_equal(std::string_view a, std::string_view b) {
  return components(a, "\\/") == components(b, "\\/");
}

std::string windows_tool_search_path(const SearchPathInputs& in) {
  std::vector<std::string> list;
  if (auto path = in.env("PATH")) list = split_windows_path_list(*path);

  std::vector<std::string> candidates = home_candidates(in, join_windows);
  if (auto appdata = in.env("APPDATA")) candidates.push_back(join_windows(*appdata, "npm"));
  // This variable is taken as the tool folder itself, so nothing is joined to it.
  if (auto symlink = in.env("NVM_SYMLINK")) candidates.push_back(*symlink);
  if (auto program_files = in.env("ProgramFiles")) candidates.push_back(join_windows(*program_files, "nodejs"));
  if (auto local = in.env("LOCALAPPDATA")) {
    candidates.push_back(join_windows(join_windows(*local, "Volta"), "bin"));
    candidates.push_back(join_windows(join_windows(*local, "Microsoft"), "WindowsApps"));
  }
  return join_windows_path_list(merge(std::move(list), candidates, in, windows_paths_equal));
}

std::vector<std::string> split_linux_path_list(std::string_view value) {
  std::vector<std::string> entries;
  if (value.empty()) return entries;
  std::size_t start = 0;
  while (true) {
    std::size_t end = value.find(':', start);
    if (end == std::string_view::npos) {
      // The rest after the last ":" is an entry even when empty, so "a:" gives "a" and "", and
      // joining them gives "a:" again.
      entries.emplace_back(value.substr(start));
      break;
    }
    entries.emplace_back(value.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::string join_linux_path_list(const std::vector<std::string>& entries) {
  std::string out;
  bool first = true;
  for (const auto& entry : entries) {
    if (entry.find(':') != std::string::npos) continue;
    if (!first) out += ':';
    first = false;
    out += entry;
  }
  return out;
}

// A backslash is an ordinary character of a name here, unlike in windows_paths_equal.
bool linux_paths_equal(std::string_view a, std::string_view b) { return components(a, "/") == components(b, "/"); }

std::string linux_tool_search_path(const SearchPathInputs& in) {
  std::vector<std::string> list;
  if (auto path = in.env("PATH")) list = split_linux_path_list(*path);

  std::vector<std::string> candidates = home_candidates(in, join_linux);
  if (auto symlink = in.env("NVM_SYMLINK")) candidates.push_back(*symlink);
  return join_linux_path_list(merge(std::move(list), candidates, in, linux_paths_equal));
}

SearchPathInputs system_search_path_inputs() {
  SearchPathInputs in;
  in.env = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  in.is_dir = [](const std::string& path) {
    // With an error code the call answers false on failure instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
  };
  in.list_dir = [](const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec), end;
    // If the folder can't be opened, ec is set and the loop body never runs. An error on the way
    // ends the loop and keeps the names read so far.
    for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
    return names;
  };
  return in;
}

std::string tool_search_path() { return linux_tool_search_path(system_search_path_inputs()); }

// Must follow the same platform rules as tool_search_path, or its entries would be cut in the
// wrong places.
std::vector<std::string> split_tool_search_path(std::string_view value) { return split_linux_path_list(value); }

}  // namespace qv::gateway
