// The two backends of the storage, opened by openStorage.
#pragma once

#include <memory>
#include <string>

#include "hall/storage.h"

namespace hall {

std::unique_ptr<Storage> openSqlite(const std::string& path);
// conninfo: a libpq connection URL or string. At most `connections` at once.
std::unique_ptr<Storage> openPostgres(const std::string& conninfo, int connections = 8);

}  // namespace hall
