// The identity of a file is what the programs' same-file guard and their
// directory check stand on: one file is one identity however it is reached
// (another spelling of its path, a hard link, an open stream), two files
// are two even with equal content, and a path that leads nowhere has none.
#include "programs/platform/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(FileIdentity, OneFileThroughAnyPathOrStream) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "a", std::string("same content"));
    test_support::write_file(dir / "b", std::string("same content"));
    fs::create_hard_link(dir / "a", dir / "a-link");
    fs::create_directory(dir / "sub");
    file_identity a{};
    ASSERT_TRUE(identity_of_path((dir / "a").string().c_str(), a));

    struct path_case {
        fs::path path;
        bool same_as_a;
    };
    const std::vector<path_case> cases = {
        {dir / "a", true},
        {dir / "sub" / ".." / "a", true},
        {dir / "a-link", true},
        {dir / "b", false},
        {dir / "sub", false},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.path.lexically_relative(dir.path()).string());
        file_identity by_path{};
        ASSERT_TRUE(identity_of_path(c.path.string().c_str(), by_path));
        EXPECT_EQ(same_file(a, by_path), c.same_as_a);
        if (c.path == dir / "sub") continue;  // refused before it is opened (names_directory)
        test_support::stream_ptr stream = test_support::open_stream(c.path, "rb");
        file_identity by_stream{};
        ASSERT_TRUE(identity_of_stream(stream.get(), by_stream));
        EXPECT_EQ(same_file(a, by_stream), c.same_as_a);
        EXPECT_TRUE(same_file(by_path, by_stream));
    }
}

// The kinds the guard needs: a regular file, whose truncation destroys
// contents, a directory, and neither (a device). On Windows the NUL device,
// not being on a disk, has no identity at all.
TEST(FileIdentity, TellsRegularFilesDirectoriesAndDevicesApart) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "file", std::string("x"));
    fs::create_directory(dir / "sub");
    file_identity file{};
    ASSERT_TRUE(identity_of_path((dir / "file").string().c_str(), file));
    EXPECT_TRUE(file.regular);
    EXPECT_FALSE(file.directory);
    file_identity sub{};
    ASSERT_TRUE(identity_of_path((dir / "sub").string().c_str(), sub));
    EXPECT_FALSE(sub.regular);
    EXPECT_TRUE(sub.directory);
    test_support::stream_ptr stream = test_support::temp_stream(test_support::bytes{1});
    file_identity anonymous{};
    ASSERT_TRUE(identity_of_stream(stream.get(), anonymous));
    EXPECT_TRUE(anonymous.regular);
    EXPECT_FALSE(anonymous.directory);
#if defined(_WIN32)
    file_identity null{};
    EXPECT_FALSE(identity_of_path("NUL", null));
#else
    file_identity null{};
    ASSERT_TRUE(identity_of_path("/dev/null", null));
    EXPECT_FALSE(null.regular);
    EXPECT_FALSE(null.directory);
#endif
}

TEST(FileIdentity, NoneForAPathThatLeadsNowhere) {
    test_support::scratch_dir dir;
    std::vector<fs::path> paths = {dir / "missing", dir / "missing" / "below"};
    // Symbolic links need privileges on Windows, and wine has none.
    std::error_code error;
    fs::create_symlink(dir / "missing", dir / "dangling", error);
    if (!error) paths.push_back(dir / "dangling");
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.lexically_relative(dir.path()).string());
        file_identity identity{};
        EXPECT_FALSE(identity_of_path(path.string().c_str(), identity));
    }
}

}  // namespace
