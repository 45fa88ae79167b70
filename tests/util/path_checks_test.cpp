// names_same_file guards the tools against an output path that would
// truncate the input. It must see through links, and a missing output is
// never the input.
#include "programs/util/path_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(NamesSameFile, FollowsLinksAndTellsFilesApart) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "input", std::string("same content"));
    // Equal content does not make two files the same.
    test_support::write_file(dir / "other", std::string("same content"));
    fs::create_symlink(dir / "input", dir / "symlink");
    fs::create_hard_link(dir / "input", dir / "hardlink");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "missing", dir / "dangling");

    struct {
        fs::path input;
        fs::path output;
        bool same;
    } const cases[] = {
        {dir / "input", dir / "input", true},
        {dir / "input", dir / "sub" / ".." / "input", true},
        {dir / "input", dir / "symlink", true},
        {dir / "symlink", dir / "input", true},
        {dir / "input", dir / "hardlink", true},
        {dir / "hardlink", dir / "symlink", true},
        {dir / "input", dir / "other", false},
        {dir / "input", dir / "missing", false},
        {dir / "input", dir / "dangling", false},
        {dir / "missing", dir / "missing", false},
        {dir / "input", dir / "sub", false},
        // One device under one name: a stream, whose truncation destroys
        // nothing, is never the input.
        {"/dev/null", "/dev/null", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.lexically_relative(dir.path()).string() + " vs " +
                     c.output.lexically_relative(dir.path()).string());
        EXPECT_EQ(names_same_file(c.input.c_str(), c.output.c_str()), c.same);
    }
}

// The compressor refuses a directory as input before measuring it; links to
// directories count, links to files and missing paths do not.
TEST(NamesDirectory, TellsDirectoriesFromEverythingElse) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "file", std::string("x"));
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "sub", dir / "link_to_sub");
    fs::create_symlink(dir / "file", dir / "link_to_file");
    struct {
        const char* name;
        bool directory;
    } const cases[] = {
        {"sub", true}, {"link_to_sub", true}, {".", true},
        {"file", false}, {"link_to_file", false}, {"missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names_directory((dir / c.name).c_str()), c.directory);
    }
}

}  // namespace
