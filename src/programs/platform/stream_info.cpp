#include "programs/platform/stream_info.h"

#include "programs/platform/file_identity.h"

// What follows holds on every system: each is a question about the
// identities of files (file_identity.h), which each system answers in its
// own folder.

bool stream_is_regular_file(std::FILE* stream) {
    file_identity identity{};
    return identity_of_stream(stream, identity) && identity.regular;
}

bool streams_share_regular_file(std::FILE* a, std::FILE* b) {
    file_identity ia{};
    file_identity ib{};
    return identity_of_stream(a, ia) && identity_of_stream(b, ib) && ia.regular && ib.regular && same_file(ia, ib);
}

bool stream_is_regular_file_at(std::FILE* stream, const char* path) {
    file_identity is{};
    file_identity ip{};
    return identity_of_stream(stream, is) && identity_of_path(path, ip) && is.regular && ip.regular &&
           same_file(is, ip);
}
