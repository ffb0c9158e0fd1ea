/*
 * Creates a uniquely named folder under the temporary directory and removes it recursively on
 * destruction. A name joins the process id with a counter shared by all instances, so parallel
 * test processes, and several folders in one process, get distinct names.
 */
#include "temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

namespace orvek::test {

TempDir::TempDir() {
    static std::atomic<unsigned> serial{0};
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, so up to 100 serial numbers are
    // tried before the constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("orvek-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders a test made read-only must become writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                               std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    // Every error goes into ec, so the destructor never throws even when removal fails.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace orvek::test
