// Exceptions shared by every platform layer and the module.
//
// `Exception` carries a message meant for the user. `EAbort` is the silent abort: it
// ends the operation in progress and is never shown. `EDatabaseError` keeps the
// database's own error code and full text ("ORA-00942: table or view does not exist")
// so that it reaches the user unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace sys {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    // The message as the user sees it (UTF-8).
    std::string Message() const { return what(); }
};

// Silent abort: callers that catch errors for display swallow this one.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// An error reported by the database. `ErrorCode` is the database's number (for the
// Oracle-dialect engine the ORA number, e.g. 942); the message is the database's text.
class EDatabaseError : public Exception {
public:
    EDatabaseError(int errorCode, const std::string& message)
        : Exception(message), errorCode_(errorCode) {}
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

}  // namespace sys
