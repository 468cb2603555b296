// What every dialect shares: quoting an identifier.
#include "platform/oracle/translation/sql_dialect.h"

namespace oracle {

std::string QuoteIdentifier(const std::string& id) {
    std::string out = "\"";
    for (char c : id) out += (c == '"' ? "\"\"" : std::string(1, c));
    return out + "\"";
}

}  // namespace oracle
