#include <algorithm>
#include <cctype>

#include "platform/db/driver.h"

namespace db {
namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::map<std::string, std::function<std::unique_ptr<Driver>()>>& Registry() {
    static std::map<std::string, std::function<std::unique_ptr<Driver>()>> registry;
    return registry;
}

}  // namespace

void RegisterDriver(const std::string& name, std::function<std::unique_ptr<Driver>()> factory) {
    Registry()[Upper(name)] = std::move(factory);
}

std::unique_ptr<Driver> CreateDriver(const std::string& name) {
    auto it = Registry().find(Upper(name));
    if (it == Registry().end()) throw sys::Exception("Driver '" + name + "' is not registered");
    return it->second();
}

}  // namespace db
