// names_same_file guards the tools against an output path that would
// truncate the input. It must see through links, and a missing output is
// never the input.
#include "programs/util/path_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Symbolic links need privileges on Windows, and wine has none: the cases
// that need one are left out where none can be made.
bool symlinks_work(const fs::path& dir) {
    std::error_code error;
    fs::create_symlink(dir / "probe-target", dir / "probe-link", error);
    if (error) return false;
    fs::remove(dir / "probe-link");
    return true;
}

#if defined(_WIN32)
const char* const NULL_DEVICE = "NUL";
#else
const char* const NULL_DEVICE = "/dev/null";
#endif

TEST(NamesSameFile, FollowsLinksAndTellsFilesApart) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "input", std::string("same content"));
    // Equal content does not make two files the same.
    test_support::write_file(dir / "other", std::string("same content"));
    const bool links = symlinks_work(dir.path());
    if (links) {
        fs::create_symlink(dir / "input", dir / "symlink");
        fs::create_symlink(dir / "missing", dir / "dangling");
    }
    fs::create_hard_link(dir / "input", dir / "hardlink");
    fs::create_directory(dir / "sub");

    struct path_case {
        fs::path input;
        fs::path output;
        bool same;
    };
    std::vector<path_case> cases = {
        {dir / "input", dir / "input", true},
        {dir / "input", dir / "sub" / ".." / "input", true},
        {dir / "input", dir / "hardlink", true},
        {dir / "input", dir / "other", false},
        {dir / "input", dir / "missing", false},
        {dir / "missing", dir / "missing", false},
        {dir / "input", dir / "sub", false},
        // One device under one name: a stream, whose truncation destroys
        // nothing, is never the input.
        {NULL_DEVICE, NULL_DEVICE, false},
    };
    if (links) {
        cases.push_back({dir / "input", dir / "symlink", true});
        cases.push_back({dir / "symlink", dir / "input", true});
        cases.push_back({dir / "hardlink", dir / "symlink", true});
        cases.push_back({dir / "input", dir / "dangling", false});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.lexically_relative(dir.path()).string() + " vs " +
                     c.output.lexically_relative(dir.path()).string());
        EXPECT_EQ(names_same_file(c.input.string().c_str(), c.output.string().c_str()), c.same);
    }
}

// The compressor refuses a directory as input before measuring it; links to
// directories count, links to files and missing paths do not.
TEST(NamesDirectory, TellsDirectoriesFromEverythingElse) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "file", std::string("x"));
    fs::create_directory(dir / "sub");
    struct name_case {
        const char* name;
        bool directory;
    };
    std::vector<name_case> cases = {{"sub", true}, {".", true}, {"file", false}, {"missing", false}};
    if (symlinks_work(dir.path())) {
        fs::create_symlink(dir / "sub", dir / "link_to_sub");
        fs::create_symlink(dir / "file", dir / "link_to_file");
        cases.push_back({"link_to_sub", true});
        cases.push_back({"link_to_file", false});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names_directory((dir / c.name).string().c_str()), c.directory);
    }
}

}  // namespace
