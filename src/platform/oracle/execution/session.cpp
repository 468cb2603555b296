// The session (session.h): opening one on a database file or over a server backend, its
// translations cached by text and the prepared statements kept for them, binding slots,
// transactions, and the statements of the driver interface (db::Statement).
//
// Storage of a database file: one SQLite file per database (WAL, busy timeout). Every
// schema lives in that one file: the table KORVA_GER.ALCADA_WF is the SQLite table
// "KORVA_GER.ALCADA_WF", so a commit spanning schemas is one atomic SQLite commit. The
// catalogue tables are named "ORA$..." (read by catalogue.cpp, written by
// statements.cpp). Sequence counters live in a companion file (sequences.cpp).
#include <sodium.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/oracle/execution/database_files.h"
#include "platform/oracle/execution/session.h"

namespace oracle {

using sql::Statement;

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    if (sodium_init() < 0) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// ---------------------------------------------------------------------------------------
// Session

SessionImpl::SessionImpl(const std::string& path, const std::string& user, bool admin,
                         const FileBackendFactory& makeBackend)
    : schema_(user), path_(DatabasePath(path)), user_(user), admin_(admin) {
    CheckDatabaseFile(path_);
    db_ = OpenFile(path_, false);
    // A file that turns out not to be a database of this engine leaves nothing open.
    try {
        backend_ = makeBackend(*this);
        dialect_ = &backend_->Dialect();
        const std::string notOurs =
            "ORACLE not available (not a database of this engine: " + path_ + ")";
        if (sqlite3_prepare_v3(db_, "PRAGMA user_version", -1, SQLITE_PREPARE_PERSISTENT,
                               &versionStmt_, nullptr) != SQLITE_OK) {
            if (sqlite3_errcode(db_) == SQLITE_NOTADB) OraError(1034, notOurs);
            OraError(1034, std::string("ORACLE not available (") + sqlite3_errmsg(db_) + ")");
        }
        // A file that is not an SQLite database at all fails on its first read.
        try {
            Stmt check(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'ORA$USERS'");
            if (!check.Row() || check.Int(0) == 0) OraError(1034, notOurs);
        } catch (const sys::EDatabaseError& e) {
            if (e.ErrorCode() == 1034 || sqlite3_errcode(db_) != SQLITE_NOTADB) throw;
            OraError(1034, notOurs);
        }
        WarnAboutExposedFiles(path_);
        UpgradeCatalog();
    } catch (...) {
        if (versionStmt_) sqlite3_finalize(versionStmt_);
        versionStmt_ = nullptr;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

SessionImpl::SessionImpl(const std::string& locatorTarget, const std::string& user, bool admin,
                         std::unique_ptr<ServerBackend> server)
    : schema_(user), path_(locatorTarget), user_(user), admin_(admin) {
    server_ = server.get();
    backend_ = std::move(server);
    dialect_ = &backend_->Dialect();
    Refresh();
}

void SessionImpl::UpgradeCatalog() {
    // Databases made before sequences had a cache drew every value with its own write:
    // their sequences keep doing so (NOCACHE) until they are created again. Databases made
    // before the store was written lazily get the table of reservation marks.
    auto hasCacheColumn = [this] {
        Stmt q(db_,
               "SELECT count(*) FROM pragma_table_info('ORA$SEQUENCES') "
               "WHERE name = 'CACHE_SIZE'");
        return q.Row() && q.Int(0) > 0;
    };
    auto hasMarks = [this] {
        Stmt q(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'ORA$SEQ_MARKS'");
        return q.Row() && q.Int(0) > 0;
    };
    auto hasKeyColumn = [this] {
        Stmt q(db_,
               "SELECT count(*) FROM pragma_table_info('ORA$SEQUENCES') WHERE name = 'SEQ_KEY'");
        return q.Row() && q.Int(0) > 0;
    };
    if (hasCacheColumn() && hasMarks() && hasKeyColumn()) return;
    Exec("BEGIN IMMEDIATE");
    try {
        if (!hasCacheColumn())
            Exec("ALTER TABLE \"ORA$SEQUENCES\" ADD COLUMN CACHE_SIZE INTEGER NOT NULL DEFAULT 1");
        if (!hasMarks())
            Exec(
                "CREATE TABLE \"ORA$SEQ_MARKS\"(NAME TEXT PRIMARY KEY, NEXT_VALUE INTEGER NOT "
                "NULL)");
        if (!hasKeyColumn()) Exec("ALTER TABLE \"ORA$SEQUENCES\" ADD COLUMN SEQ_KEY TEXT");
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SessionImpl::SequenceStatements::Finalize() {
    for (sqlite3_stmt** st : {&mark, &writeMark}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
}

SessionImpl::~SessionImpl() {
    *alive = false;
    cache_.clear();
    seqStmts_.Finalize();
    if (versionStmt_) sqlite3_finalize(versionStmt_);
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    if (seqDb_) sqlite3_close_v2(seqDb_);
}

void SessionImpl::Exec(const std::string& sql) {
    backend_->Exec(sql);
}


// ---------------------------------------------------------------------------------------
// Translation cache and execution helpers

std::shared_ptr<CompiledStatement> SessionImpl::TranslateAst(sql::StatementP ast, const PlScope* pl,
                                                       bool definerRights) {
    auto t = std::make_shared<CompiledStatement>();
    t->ast = ast;
    t->generation = generation_;
    if (ast->kind == Statement::Query || ast->kind == Statement::Insert ||
        ast->kind == Statement::Update || ast->kind == Statement::Delete)
        TranslateStatement(*this, *ast, *t, pl, definerRights);
    return t;
}

std::shared_ptr<CompiledStatement> SessionImpl::Translate(const std::string& text,
                                                          bool definerRights) {
    Refresh();
    std::string key = (definerRights ? "D|" : "U|") + schema_ + "|" + text;
    auto it = cache_.find(key);
    if (it != cache_.end() && it->second->generation == generation_) return it->second;
    sql::StatementP ast;
    try {
        ast = sql::Parse(text);
    } catch (const sys::EDatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        OraError(900, std::string("invalid SQL statement (") + e.what() + ")");
    }
    auto t = std::make_shared<CompiledStatement>();
    t->ast = ast;
    t->generation = generation_;
    t->paramNames = BindNamesOf(text);
    if (ast->kind == Statement::Query || ast->kind == Statement::Insert ||
        ast->kind == Statement::Update || ast->kind == Statement::Delete) {
        try {
            TranslateStatement(*this, *ast, *t, nullptr, definerRights);
        } catch (const sys::EDatabaseError& e) {
            // Another session's DDL may have committed just now, its notification still on
            // the way: a name the catalogue lacks is looked up again after asking the
            // server for what it has to say.
            const int code = e.ErrorCode();
            if (!server_ || (code != 942 && code != 904 && code != 2289) ||
                !server_->CatalogChangedNow())
                throw;
            catalogVersion_ = -1;
            Refresh();
            t->generation = generation_;
            TranslateStatement(*this, *ast, *t, nullptr, definerRights);
        }
    }
    // Statements that carry a password are not kept, so the secret lives no longer than
    // the caller's own text.
    bool secret = ast->kind == Statement::SetRole || ast->kind == Statement::CreateUser ||
                  ast->kind == Statement::AlterUser || ast->kind == Statement::CreateRole;
    if (secret) return t;
    if (cache_.size() > 500) cache_.clear();
    cache_[key] = t;
    return t;
}

std::string SessionImpl::ColumnDefaultSql(const TableMeta& t, const ColumnMeta& c) {
    if (server_) return c.defaultSql.empty() ? "NULL" : c.defaultSql;
    Stmt q(db_, "SELECT dflt_value FROM pragma_table_info(?1) WHERE name = ?2");
    q.Bind(1, t.SqliteName()).Bind(2, c.name);
    if (!q.Row() || q.IsNull(0)) return "NULL";
    return q.Text(0);
}

std::unique_ptr<BackendStatement> SessionImpl::Acquire(CompiledStatement& t) {
    if (t.idle) return std::move(t.idle);
    return backend_->Prepare(t.emittedSql);
}

void SessionImpl::Release(CompiledStatement& t, std::unique_ptr<BackendStatement> st) {
    if (!st) return;
    st->Reset();
    if (!t.idle) t.idle = std::move(st);
}

void SessionImpl::BindSlots(BackendStatement& st, const Translation& t,
                            const std::vector<sys::Variant>& params,
                            const std::map<std::string, sys::Variant>* vars,
                            const std::string& sysdate) {
    for (size_t i = 0; i < t.slots.size(); ++i) {
        const Slot& s = t.slots[i];
        int idx = static_cast<int>(i) + 1;
        switch (s.kind) {
            case Slot::Param:
                st.Bind(idx, params.at(s.param));
                break;
            case Slot::Sysdate:
                st.Bind(idx, sys::Variant(sysdate));
                break;
            case Slot::User:
                st.Bind(idx, sys::Variant(user_));
                break;
            case Slot::PlVar: {
                sys::Variant v;
                if (vars) {
                    auto it = vars->find(s.var);
                    if (it != vars->end()) v = it->second;
                }
                st.Bind(idx, v);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Transactions

void SessionImpl::StartTransaction() {
    if (InTransaction()) OraError(1453, "SET TRANSACTION must be first statement of transaction");
    backend_->Begin();
}

void SessionImpl::Commit() {
    if (!InTransaction()) return;
    // The values this transaction drew are known to the main file once it commits, even
    // if the store's lazy write of their reservation is lost.
    WriteSequenceMarks();
    backend_->Commit();
    unsyncedReservations_.clear();
}

void SessionImpl::Rollback() {
    if (InTransaction()) backend_->Rollback();
}

bool SessionImpl::InTransaction() const {
    return backend_->InTransaction();
}

// ---------------------------------------------------------------------------------------
// Statements of the driver interface

namespace {

// Runs `f`; running out of memory is the statement's error (ORA-04030), never the end of
// the program: what the statement built is freed as the exception unwinds.
template <class F>
auto MemoryGuarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        OraError(4030, "out of process memory when trying to allocate memory");
    }
}

class StatementImpl : public db::Statement {
  public:
    StatementImpl(SessionImpl& s, std::string text, bool definer)
        : s_(s),
          alive_(s.alive),
          text_(std::move(text)),
          definer_(definer),
          t_(MemoryGuarded([&] { return s.Translate(text_, definer); })) {
        params_.resize(t_->paramNames.size());
        bound_.assign(t_->paramNames.size(), false);
    }
    ~StatementImpl() override { Reset(); }

    const std::vector<std::string>& ParamNames() const override { return t_->paramNames; }

    void Bind(const std::string& name, const sys::Variant& value) override {
        std::string up = Upper(name);
        if (!up.empty() && up[0] == ':') up = up.substr(1);
        // Values usually come in the order of their names in the text: the place after
        // the last one bound is tried first, so that binding the thousands of names of a
        // multi-row insert takes linear time.
        const size_t n = t_->paramNames.size();
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (nextBind_ + k) % n;
            if (Upper(t_->paramNames[i]) == up) {
                params_[i] = value;
                bound_[i] = true;
                nextBind_ = i + 1;
                return;
            }
        }
        OraError(1036, "illegal variable name/number (" + name + ")");
    }

    void Execute() override {
        MemoryGuarded([&] { ExecuteUnguarded(); });
    }
    void ExecuteUnguarded() {
        if (!*alive_) OraError(3114, "not connected to ORACLE");
        Reset();
        for (size_t i = 0; i < bound_.size(); ++i)
            if (!bound_[i]) OraError(1008, "not all variables bound (" + t_->paramNames[i] + ")");
        s_.Refresh();
        if (t_->generation != s_.Generation()) {
            // Privileges or the catalogue changed since preparing: translate again.
            auto fresh = s_.Translate(text_, definer_);
            t_ = fresh;
        }
        auto kind = t_->ast->kind;
        if (kind == sql::Statement::Query || kind == sql::Statement::Insert ||
            kind == sql::Statement::Update || kind == sql::Statement::Delete) {
            st_ = s_.Acquire(*t_);
            s_.BindSlots(*st_, *t_, params_, nullptr, s_.SysdateText());
            s_.lastDmlKind = kind;
            if (kind == sql::Statement::Query) {
                try {
                    pending_ = st_->Step();
                } catch (...) {
                    Reset();
                    throw;
                }
                hasPending_ = true;
                return;
            }
            try {
                st_->Step();
            } catch (...) {
                Reset();
                throw;
            }
            affected_ = st_->Changes();
            Reset();
            return;
        }
        affected_ = s_.ExecuteOther(*t_, params_);
    }

    bool Step() override {
        return MemoryGuarded([&] { return StepUnguarded(); });
    }
    bool StepUnguarded() {
        if (!st_) return false;
        if (!*alive_) OraError(3114, "not connected to ORACLE");
        if (hasPending_) {
            hasPending_ = false;
            if (!pending_) {
                Reset();
                return false;
            }
            onRow_ = true;
            return true;
        }
        bool row;
        try {
            row = st_->Step();
        } catch (...) {
            Reset();
            throw;
        }
        if (!row) {
            Reset();
            return false;
        }
        return true;
    }

    int ColumnCount() const override { return static_cast<int>(t_->columns.size()); }
    const db::ColumnInfo& Column(int i) const override { return t_->columns.at(i); }
    sys::Variant ColumnValue(int i) const override {
        if (!*alive_) OraError(3114, "not connected to ORACLE");
        if (!st_ || !onRow_) OraError(1002, "fetch out of sequence");
        return st_->Value(i, t_->columns.at(i));
    }
    int64_t RowsAffected() const override { return affected_; }
    void Reset() override {
        // Once the session is gone the statement is only freed (a database file closes
        // once its last statement is gone).
        if (st_ && *alive_) s_.Release(*t_, std::move(st_));
        st_.reset();
        hasPending_ = pending_ = onRow_ = false;
    }

  private:
    SessionImpl& s_;
    std::shared_ptr<bool> alive_;
    std::string text_;
    bool definer_;
    std::shared_ptr<CompiledStatement> t_;
    std::vector<sys::Variant> params_;
    std::vector<bool> bound_;
    size_t nextBind_ = 0;  // where Bind looks first
    std::unique_ptr<BackendStatement> st_;
    bool hasPending_ = false, pending_ = false, onRow_ = false;
    int64_t affected_ = 0;
};

}  // namespace

std::unique_ptr<db::Statement> SessionImpl::Prepare(const std::string& sql) {
    return std::make_unique<StatementImpl>(*this, sql, false);
}

Rows SessionImpl::RunQuery(const std::string& sql, const Binds& binds, bool definerRights) {
    StatementImpl st(*this, sql, definerRights);
    for (auto& [k, v] : binds) st.Bind(k, v);
    st.Execute();
    Rows out;
    for (int i = 0; i < st.ColumnCount(); ++i) out.columns.push_back(st.Column(i));
    while (st.Step()) {
        std::vector<sys::Variant> row;
        for (int i = 0; i < st.ColumnCount(); ++i) row.push_back(st.ColumnValue(i));
        out.rows.push_back(std::move(row));
    }
    return out;
}

int64_t SessionImpl::RunExecute(const std::string& sql, const Binds& binds, bool definerRights) {
    StatementImpl st(*this, sql, definerRights);
    for (auto& [k, v] : binds) st.Bind(k, v);
    st.Execute();
    while (st.Step()) {
    }
    return st.RowsAffected();
}

Rows SessionImpl::Query(const std::string& sql, const Binds& binds) {
    return RunQuery(sql, binds, false);
}

int64_t SessionImpl::Execute(const std::string& sql, const Binds& binds) {
    return RunExecute(sql, binds, false);
}


}  // namespace oracle
