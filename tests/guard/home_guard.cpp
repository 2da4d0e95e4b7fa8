// Fails the test run when a test touched Veltrane's state in the real user's
// folders: `home_guard snapshot FILE` before the first test writes what is
// there (every entry of the state folders with its type, size and
// modification time, and the browser sockets of the runtime folder);
// `home_guard compare FILE` after the last test lists what changed and
// fails. Each test that runs the program must give it folders of its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Listing = std::map<std::string, std::string>;  // path -> type, size, time

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The user's home folder, by the variable and by the account.
std::set<std::string> homes()
{
    std::set<std::string> found;
    if (!environment("HOME").empty())
        found.insert(environment("HOME"));
    if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_dir)
        found.insert(account->pw_dir);
    return found;
}

// The folders where the program keeps its state when nothing else is named.
std::set<std::string> stateFolders()
{
    std::set<std::string> folders;
    for (const std::string& home : homes()) {
        folders.insert(home + "/.config/veltrane");
        folders.insert(home + "/.local/share/veltrane");
        folders.insert(home + "/.cache/veltrane");
    }
    // The user's XDG folders, when the run has them set.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const std::string base = environment(variable);
        if (!base.empty() && base.front() == '/')
            folders.insert(base + "/veltrane");
    }
    return folders;
}

// Where the browser's sockets are: the XDG runtime folder, or the one Qt
// falls back to without it.
std::string runtimeFolder()
{
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty())
        return runtime;
    const passwd* account = ::getpwuid(::geteuid());
    return std::string("/tmp/runtime-") + (account && account->pw_name ? account->pw_name : "");
}

std::string describe(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return "gone";
    const char* type = S_ISDIR(info.st_mode) ? "folder" : S_ISLNK(info.st_mode) ? "link" : S_ISSOCK(info.st_mode) ? "socket" : "file";
    return std::string(type) + " " + std::to_string(info.st_size) + " bytes, modified "
           + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

void listTree(const fs::path& root, Listing& listing)
{
    std::error_code error;
    if (!fs::exists(fs::symlink_status(root, error)))
        return;
    listing[root.string()] = describe(root);
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
        listing[it->path().string()] = describe(it->path());
}

Listing snapshot()
{
    Listing listing;
    for (const std::string& folder : stateFolders())
        listTree(folder, listing);
    std::error_code error;
    for (fs::directory_iterator it(runtimeFolder(), error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind("veltrane-", 0) == 0)
            listing[it->path().string()] = describe(it->path());
    }
    return listing;
}

bool write(const std::string& file, const Listing& listing)
{
    std::ofstream out(file, std::ios::trunc);
    for (const auto& [path, description] : listing)
        out << path << '\n' << description << '\n';
    return bool(out);
}

bool read(const std::string& file, Listing& listing)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::string path;
    std::string description;
    while (std::getline(in, path) && std::getline(in, description))
        listing[path] = description;
    return true;
}

int compare(const std::string& file)
{
    Listing before;
    if (!read(file, before)) {
        std::cerr << "home_guard: no snapshot in " << file << "\n";
        return 1;
    }
    const Listing after = snapshot();
    std::vector<std::string> changes;
    for (const auto& [path, description] : after) {
        const auto old = before.find(path);
        if (old == before.end())
            changes.push_back("made:    " + path + " (" + description + ")");
        else if (old->second != description)
            changes.push_back("changed: " + path + " (" + old->second + " -> " + description + ")");
    }
    for (const auto& [path, description] : before) {
        if (!after.count(path))
            changes.push_back("removed: " + path);
    }
    if (changes.empty())
        return 0;
    std::cerr << "home_guard: the tests touched Veltrane's state in the real user's folders (a test that runs "
                 "the program must give it folders of its own; a browser of yours that ran meanwhile changes "
                 "them too):\n";
    for (const std::string& change : changes)
        std::cerr << "  " << change << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "snapshot")
        return write(argv[2], snapshot()) ? 0 : 1;
    if (command == "compare")
        return compare(argv[2]);
    std::cerr << "usage: home_guard snapshot|compare FILE\n";
    return 2;
}
