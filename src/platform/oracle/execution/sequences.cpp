// Sequences of a database file: a session reserves CACHE values at a time with one atomic
// update of the sequence's counter (sequence_values.h), hands them out from memory, and
// makes each reservation durable before its values can reach a commit (the counters are
// synced outside a transaction; a transaction writes marks into "ORA$SEQ_MARKS" as it
// commits, which the next reservation honours). Values are never handed out twice, never
// wait for the main file's write lock; unused ones are gaps, as in Oracle.
#include "platform/oracle/execution/database_files.h"
#include "platform/oracle/execution/session.h"

namespace oracle {

void SessionImpl::OpenSequenceDb() {
    if (seqDb_) return;
    // The sequence store must be this database's own: a missing store, or one left by
    // another database, would hand out values again.
    std::string store = path_ + ".seq";
    std::string mine;
    {
        Stmt q(db_, "SELECT VALUE FROM \"ORA$SETTINGS\" WHERE KEY = 'DB_ID'");
        if (q.Row()) mine = q.Text(0);
    }
    if (!FileExists(store))
        OraError(1157, "cannot identify/lock data file " + store +
                           " - the sequence store of this database is missing");
    seqDb_ = OpenFile(store, false);
    std::string theirs;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(seqDb_, "SELECT VALUE FROM META WHERE KEY = 'DB_ID'", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            theirs = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    if (mine.empty() || theirs != mine) {
        sqlite3_close_v2(seqDb_);
        seqDb_ = nullptr;
        OraError(1157, "cannot identify/lock data file " + store +
                           " - the sequence store belongs to another database");
    }
    // A store that has handed out slots without its file of counters beside it (copied
    // without it, say) would start its sequences again.
    if (!FileExists(SequenceValues::FileOf(path_))) {
        bool slotsGiven = false;
        {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(seqDb_, "SELECT 1 FROM SLOTS LIMIT 1", -1, &st, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                slotsGiven = true;
            sqlite3_finalize(st);
        }
        if (slotsGiven) {
            sqlite3_close_v2(seqDb_);
            seqDb_ = nullptr;
            OraError(1157, "cannot identify/lock data file " + SequenceValues::FileOf(path_) +
                               " - the sequence values of this database are missing");
        }
    }
    seqValues_.Open(path_, mine);
}

SessionImpl::SequenceSlotState& SessionImpl::SequenceSlot(const std::string& q,
                                                          const SequenceDef& d) {
    auto known = seqSlots_.find(d.key);
    if (known != seqSlots_.end()) return known->second;
    OpenSequenceDb();
    // Assigned once per sequence, in a durable commit of the store: slots are never given
    // back, so a new one has never held another sequence's counter.
    if (sqlite3_exec(seqDb_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    int64_t slot = -1;
    try {
        if (sqlite3_exec(seqDb_,
                         "CREATE TABLE IF NOT EXISTS SLOTS(NAME TEXT PRIMARY KEY, SLOT INTEGER "
                         "NOT NULL UNIQUE)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            OraError(600, std::string("internal error: ") + sqlite3_errmsg(seqDb_));
        {
            Stmt s(seqDb_, "SELECT SLOT FROM SLOTS WHERE NAME = ?1");
            s.Bind(1, d.key);
            if (s.Row()) slot = s.Int(0);
        }
        if (slot < 0) {
            {
                Stmt s(seqDb_, "SELECT coalesce(max(SLOT) + 1, 0) FROM SLOTS");
                if (s.Row()) slot = s.Int(0);
            }
            // A sequence made before the file of counters existed goes on from the value
            // the store's table kept for it.
            std::optional<int64_t> carried;
            if (d.key == q) {
                Stmt s(seqDb_, "SELECT NEXT_VALUE FROM SEQ WHERE NAME = ?1");
                s.Bind(1, q);
                if (s.Row()) carried = s.Int(0);
            }
            seqValues_.Cell(slot).store(carried ? SequenceValues::Encode(*carried) : 0);
            seqValues_.Sync();
            Stmt u(seqDb_, "INSERT INTO SLOTS(NAME, SLOT) VALUES (?1, ?2)");
            u.Bind(1, d.key).Bind(2, slot).Run();
        }
        if (sqlite3_exec(seqDb_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    } catch (...) {
        sqlite3_exec(seqDb_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    SequenceSlotState& state = seqSlots_[d.key];
    state.slot = slot;
    return state;
}

int64_t SessionImpl::NextVal(const std::string& q) {
    auto def = sequenceDefs_.find(q);
    if (def == sequenceDefs_.end()) OraError(2289, "sequence does not exist");
    const SequenceDef& d = def->second;
    Reserved& r = reserved_[q];
    if (r.left == 0) {
        // One write reserves the next `cache` values for this session; the counter then
        // holds the first value after them, so no other session or process gets any of
        // them, and values reserved but not used are skipped, never handed out again.
        // The write does not wait for the disk (a killed process loses nothing written):
        // a reservation is made durable before its values can reach a commit, by the
        // commit's mark or by a sync before a value leaves outside a transaction.
        SequenceSlotState& slot = SequenceSlot(q, d);
        std::optional<int64_t> marked;
        if (!slot.marksRead) {
            // A reservation that the counter lost (a power failure before it reached the
            // disk) is still known by the mark its session committed.
            Stmt m(db_, seqStmts_.mark, "SELECT NEXT_VALUE FROM \"ORA$SEQ_MARKS\" WHERE NAME = ?1");
            m.Bind(1, d.key);
            if (m.Row()) marked = m.Int(0);
        }
        std::atomic_ref<int64_t> cell = seqValues_.Cell(slot.slot);
        int64_t stored = cell.load();
        int64_t first = 0, after = 0;
        do {
            first = SequenceValues::Decode(stored).value_or(d.start);
            if (marked && (d.increment > 0 ? *marked > first : *marked < first)) first = *marked;
            int64_t span = 0;
            if (__builtin_mul_overflow(d.increment, d.cache, &span) ||
                __builtin_add_overflow(first, span, &after) || !SequenceValues::Encodable(after))
                OraError(8004, "sequence " + q +
                                   ".NEXTVAL exceeds MAXVALUE and cannot be "
                                   "instantiated");
            // Another session or process may have reserved meanwhile: then `stored` is
            // what it left, and the block is computed again from there.
        } while (!cell.compare_exchange_weak(stored, SequenceValues::Encode(after)));
        slot.marksRead = true;
        Unsynced& u = unsyncedReservations_[d.key];
        u = {after, d.increment};
        r = {first, d.cache};
    }
    // Outside a transaction the value may be committed (or shown) as soon as this
    // statement ends, with no commit of ours to carry a mark: the store reaches the disk
    // first.
    if (!unsyncedReservations_.empty() && !InTransaction()) SyncSequenceStore();
    const int64_t value = r.next;
    r.next += d.increment;  // cannot overflow: the reservation checked next + increment * left
    --r.left;
    currval_[q] = value;
    return value;
}

void SessionImpl::SyncSequenceStore() {
    seqValues_.Sync();
    unsyncedReservations_.clear();
}

void SessionImpl::WriteSequenceMarks() {
    for (const auto& [key, reservation] : unsyncedReservations_) {
        Stmt w(db_, seqStmts_.writeMark,
               "INSERT INTO \"ORA$SEQ_MARKS\"(NAME, NEXT_VALUE) VALUES (?1, ?2) "
               "ON CONFLICT(NAME) DO UPDATE SET NEXT_VALUE = CASE "
               "WHEN ?3 > 0 AND excluded.NEXT_VALUE > NEXT_VALUE THEN excluded.NEXT_VALUE "
               "WHEN ?3 < 0 AND excluded.NEXT_VALUE < NEXT_VALUE THEN excluded.NEXT_VALUE "
               "ELSE NEXT_VALUE END");
        w.Bind(1, key).Bind(2, reservation.after).Bind(3, reservation.increment).Run();
    }
}

int64_t SessionImpl::CurrVal(const std::string& q) {
    auto it = currval_.find(q);
    if (it == currval_.end())
        OraError(8002, "sequence " + q + ".CURRVAL is not yet defined in this session");
    return it->second;
}

}  // namespace oracle
