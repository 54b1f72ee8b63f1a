// Files for the tests to work on, and a look at what was left on the disk.
#pragma once

#include "client/src/files/file_system.h"
#include "tests/support/helpers.h"
#include "tests/support/session/recorders.h"

namespace qn::test {

constexpr std::size_t KiB = 1 << 10, MiB = 1 << 20, GiB = 1 << 30;

/// Makes the folders on the way too. Gives the file's path.
std::string put_file(const TempFolder& folder, std::string_view item, ByteView content = bytes_of("x"));

/// A file of zeros that takes no room.
std::string put_sparse_file(const TempFolder& folder, std::string_view item, std::uint64_t size);

Bytes content_of(const std::string& path);

/// Sorted.
Names names_in(const std::string& folder);

/// What a viewer sees in a folder of the share, with a '/' after each folder.
Names listed(const std::string& root, std::string_view path);

/// Neither listing nor downloading `path` works.
void expect_refused(const std::string& root, std::string_view path, std::string_view text);

/// An item that the script `with-fixtures` has made.
std::string fixture(std::string_view item);

std::string repeated(std::string_view text, std::size_t times);

} // namespace qn::test
