// Registered routines: the process-wide registry (RegisterRoutine), resolving a written
// name to a routine, running a routine's C++ body with its definer's schema (errors as
// Oracle reports them: ORA-2xxxx from RAISE_APPLICATION_ERROR, ORA-20000 for a plain
// failure, ORA-04030 for memory), a routine marked onServer on a server backend, and
// calls from SQL with positional or named arguments.
#include <mutex>

#include "platform/oracle/execution/session.h"

namespace oracle {

namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::shared_ptr<const RoutineDef>>& Registry() {
    static std::map<std::string, std::shared_ptr<const RoutineDef>> r;
    return r;
}

std::shared_ptr<const RoutineDef> FindRoutine(const std::string& full) {
    std::lock_guard<std::mutex> g(RegistryMutex());
    auto it = Registry().find(full);
    return it == Registry().end() ? nullptr : it->second;
}

}  // namespace

bool RoutineObjectExists(const std::string& ownerDotObject) {
    std::lock_guard<std::mutex> g(RegistryMutex());
    // Every name that starts with "OWNER.OBJECT" follows it in the ordered registry.
    for (auto it = Registry().lower_bound(ownerDotObject);
         it != Registry().end() && it->first.rfind(ownerDotObject, 0) == 0; ++it)
        if (it->first == ownerDotObject || it->first[ownerDotObject.size()] == '.') return true;
    return false;
}

void RegisterRoutine(RoutineDef def) {
    def.name = Upper(def.name);
    for (auto& p : def.params) p = Upper(p);
    auto sp = std::make_shared<const RoutineDef>(std::move(def));
    std::lock_guard<std::mutex> g(RegistryMutex());
    // A replaced definition is kept: a session may be running it right now, and the
    // sessions refer to definitions for the life of the process.
    static std::vector<std::shared_ptr<const RoutineDef>> replaced;
    auto& slot = Registry()[sp->name];
    if (slot) replaced.push_back(slot);
    slot = sp;
}

void RaiseApplicationError(int code, const std::string& message) {
    int c = code < 0 ? -code : code;
    if (c < 20000 || c > 20999)
        OraError(21000, "error number argument to raise_application_error of " +
                            std::to_string(code) + " is out of range");
    OraError(c, message);
}

namespace {

class RoutineContextImpl : public RoutineContext {
  public:
    RoutineContextImpl(SessionImpl& s, const RoutineDef& def, std::vector<sys::Variant> args)
        : s_(s), def_(def), args_(std::move(args)) {}
    Session& session() override { return s_; }
    const sys::Variant& Arg(const std::string& name) const override {
        std::string up = Upper(name);
        for (size_t i = 0; i < def_.params.size(); ++i)
            if (def_.params[i] == up) return Arg(i);
        return null_;
    }
    const sys::Variant& Arg(size_t index) const override {
        return index < args_.size() ? args_[index] : null_;
    }
    Rows Query(const std::string& sql, const Binds& binds) override {
        return s_.RunQuery(sql, binds, true);
    }
    int64_t Execute(const std::string& sql, const Binds& binds) override {
        return s_.RunExecute(sql, binds, true);
    }

  private:
    SessionImpl& s_;
    const RoutineDef& def_;
    std::vector<sys::Variant> args_;
    sys::Variant null_;
};

}  // namespace

sys::Variant SessionImpl::InvokeRoutine(const RoutineDef& def, const std::string& full,
                                        std::vector<sys::Variant> args) {
    if (server_ && def.onServer) return server_->CallRoutine(def, full, args);
    RoutineContextImpl ctx(*this, def, std::move(args));
    std::string saved = schema_;
    schema_ = full.substr(0, full.find('.'));  // definer's schema
    ++routineDepth;
    try {
        sys::Variant r = def.body ? def.body(ctx) : sys::Variant();
        --routineDepth;
        schema_ = saved;
        return r;
    } catch (const sys::EDatabaseError&) {
        --routineDepth;
        schema_ = saved;
        throw;
    } catch (const std::bad_alloc&) {
        --routineDepth;
        schema_ = saved;
        OraError(4030, "out of process memory when trying to allocate memory");
    } catch (const std::exception& e) {
        --routineDepth;
        schema_ = saved;
        // A routine failing with a plain error reports it as an application error.
        OraError(20000, e.what());
    }
}


// Maps written arguments (positional, then named) onto the routine's parameters.
std::vector<sys::Variant> SessionImpl::MapArguments(const RoutineDef& def, const std::string& full,
                                                    const std::vector<std::string>& names,
                                                    const std::vector<sys::Variant>& values,
                                                    int line, int col) {
    std::vector<sys::Variant> out(def.params.size());
    const std::vector<size_t> at = ArgumentPositions(def, full, names, values.size(), line, col);
    for (size_t i = 0; i < values.size(); ++i) out[at[i]] = values[i];
    return out;
}

sys::Variant SessionImpl::CallFunction(const std::string& key,
                                       const std::vector<sys::Variant>& args) {
    std::string full = key.substr(0, key.find('|'));
    std::vector<std::string> names;
    if (key.find('|') != std::string::npos) {
        std::string rest = key.substr(key.find('|') + 1);
        size_t start = 0;
        while (true) {
            size_t c = rest.find(',', start);
            names.push_back(rest.substr(start, c - start));
            if (c == std::string::npos) break;
            start = c + 1;
        }
    }
    sql::Name n;
    n.parts = {full};
    std::string resolved;
    sql::Name exact;
    size_t start = 0;
    while (true) {
        size_t dot = full.find('.', start);
        exact.parts.push_back(full.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    const RoutineDef* def = ResolveRoutine(exact, &resolved);
    if (!def) OraError(6576, "not a valid function or procedure name");
    return InvokeRoutine(*def, resolved, MapArguments(*def, resolved, names, args, 0, 0));
}

const RoutineDef* SessionImpl::ResolveRoutine(const sql::Name& n, std::string* fullName) {
    std::vector<std::string> candidates;
    std::string joined = n.Joined();
    if (n.parts.size() >= 2) candidates.push_back(joined);  // SCHEMA.PROC, SCHEMA.PKG.PROC
    if (n.parts.size() <= 2) candidates.push_back(schema_ + "." + joined);  // PKG.PROC, PROC
    for (auto& c : candidates) {
        auto r = FindRoutine(c);
        if (r) {
            *fullName = c;
            return r.get();  // registry entries live for the process
        }
    }
    return nullptr;
}
}  // namespace oracle
