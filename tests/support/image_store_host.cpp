/*
 * Builds the host in dependency order: the layout under the temporary folder, its directories on
 * disk, then the database connection, moved behind a lock.
 */
#include "tests/support/image_store_host.h"

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "core/host/host_handle.h"
#include "tests/support/blank_host.h"

namespace qm::test {

ImageStoreHost::ImageStoreHost() {
    host = blank_host_core(0);
    host.layout = std::make_shared<const DataLayout>(make_data_layout(folder / "root"));
    EXPECT_TRUE(create_data_folders(*host.layout).has_value());
    auto opened = open_store_connection(host.layout->database);
    // Gtest's ASSERT macros do not compile in a constructor, hence ADD_FAILURE and a plain return.
    if (!opened) {
        ADD_FAILURE() << display_core_error(opened.error());
        return;
    }
    host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
}

}  // namespace qm::test
