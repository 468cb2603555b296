/*
 * Maps upper-cased driver names to factories, so registering and looking up agree whatever the
 * letter case.
 */
#include <algorithm>
#include <cctype>

#include "platform/base/text.h"
#include "platform/db/driver.h"

namespace db {
namespace {

std::map<std::string, std::function<std::unique_ptr<Driver>()>>& Registry() {
    // Built on the first call, so a driver can register during static initialization, whatever
    // order the source files are initialized in.
    static std::map<std::string, std::function<std::unique_ptr<Driver>()>> registry;
    return registry;
}

}  // namespace

void RegisterDriver(const std::string& name, std::function<std::unique_ptr<Driver>()> factory) {
    Registry()[sys::UpperCase(name)] = std::move(factory);
}

std::unique_ptr<Driver> CreateDriver(const std::string& name) {
    auto it = Registry().find(sys::UpperCase(name));
    if (it == Registry().end()) throw sys::Exception("Driver '" + name + "' is not registered");
    return it->second();
}

}  // namespace db
