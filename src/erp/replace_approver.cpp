/*
 * Runs an approver replacement from a command's options by joining a database session to the rules
 * library. The session is wrapped in a set of callbacks, so the preview and the apply step reach
 * the database only through them. One preview object drives everything: its cells are selected,
 * printed as CSV, counted and finally applied, so the selection must be settled before the first
 * of these uses.
 */
#include "erp/replace_approver.h"

#include <algorithm>
#include <cctype>

#include "platform/base/exceptions.h"
#include "rules/approver_replacement.h"

namespace erp {
namespace {

// The unsigned char parameter keeps toupper defined for bytes above 127.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Joins ids in the set's ascending order: {12, 1, 5} gives "1, 5, 12".
std::string List(const std::set<int64_t>& v) {
    std::string s;
    for (int64_t x : v) s += (s.empty() ? "" : ", ") + std::to_string(x);
    return s;
}

}  // namespace

int ReplaceApprover(oracle::Session& session, const ReplaceApproverOptions& o, std::ostream& out,
                    std::ostream& err) {
    rules::ReplacementDatabase db;
    db.query = [&session](const std::string& sql, const rules::QueryBinds& binds) {
        return session.Query(sql, binds).rows;
    };
    db.execute = [&session](const std::string& sql, const rules::QueryBinds& binds) {
        return session.Execute(sql, binds);
    };
    db.begin = [&session] { session.StartTransaction(); };
    db.commit = [&session] { session.Commit(); };
    // Does nothing when no transaction is open, for instance after a begin that failed.
    db.rollback = [&session] {
        if (session.InTransaction()) session.Rollback();
    };

    rules::ReplacementRequest request;
    request.from = Upper(o.from);
    request.to = Upper(o.to);
    request.scope =
        o.company != 0 ? rules::ReplacementScope::Company : rules::ReplacementScope::AllCompanies;
    request.company = o.company;
    rules::ReplacementPreview preview;
    try {
        preview = rules::PreviewReplacement(db.query, request);
    } catch (const sys::Exception& e) {
        err << "erpdb: " << e.Message() << "\n";
        return 1;
    }
    // Selects cells whose warning is Duplicate and no others; cells with another warning keep the
    // selection the preview gave them.
    if (o.includeDuplicates)
        for (rules::ReplacementCell& c : preview.cells)
            if (c.warning == rules::CellWarning::Duplicate) c.selected = true;
    const std::string csv = rules::ReplacementCsv(preview);
    out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
    // Flushed before the summary, so the two keep their order when both streams reach one
    // terminal.
    out.flush();

    const size_t toApply = preview.ToApply();
    // With 10 cells of which 8 are to be applied, 2 are skipped and the exit status is 2.
    const size_t skipped = preview.cells.size() - toApply;
    const std::string skippedText =
        skipped == 0 ? "" : "; " + std::to_string(skipped) + " cells with a warning left unchanged";
    if (o.dryRun) {
        err << "dry run: " << toApply << " of " << preview.cells.size() << " cells naming "
            << request.from << " would change, in " << preview.RuleSetsToApply().size()
            << " rule sets" << skippedText << "\n";
        return skipped > 0 ? 2 : 0;
    }
    rules::ReplacementResult r;
    try {
        r = rules::ApplyReplacement(db, preview);
    } catch (const sys::Exception& e) {
        err << "erpdb: " << e.Message() << "\n";
        return 1;
    }
    err << "replaced " << request.from << " by " << request.to << " in " << r.cells << " cells of "
        << r.rows << " rules and bands, in " << r.ruleSets.size() << " rule sets (companies "
        << (r.companies.empty() ? "-" : List(r.companies))
        << "), now marked as having pending changes" << skippedText
        << ". The ERP's workflow follows once each rule set is applied.\n";
    return skipped > 0 ? 2 : 0;
}

}  // namespace erp
