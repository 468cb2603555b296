/*
 * Fills a new ERP database with generated master data, employees, approval rule sets and users,
 * either as a small demo or as a large one sized by the number of employees. Both entry points
 * hand Build a callback that drives one Builder, whose id counters, random generator and list of
 * approvers its methods share. Employees has to run before MakeRuleSet, which draws approvers from
 * that list; rule sets stay in memory until WriteRuleSets sends them through Inserters. Build
 * reads the sequence starts once the rows are written, creates the users, and lets Apply log on as
 * one of them to generate the workflow.
 */
#include "erp/demo_data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "erp/routines.h"
#include "erp/schema.h"
#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"

namespace erp {
namespace {

using sys::Variant;

// Writes the rows of one table through prepared statements. On a database file each row
// is one INSERT (the file is local: a statement costs no round trip). On a server, rows
// are gathered and written `kServerBatch` at a time by one INSERT ... SELECT of as many
// rows joined by UNION ALL, so that a load of a hundred thousand rows takes hundreds of
// round trips instead of a hundred thousand; a last, shorter batch gets a statement of
// its own. `Finish` writes what is still gathered: every Inserter must end with it.
class Inserter {
  public:
    static constexpr size_t kServerBatch = 200;

    // The batch size is settled here, once per Inserter, by asking whether the session is on a
    // server. The gathered values are one flat list, so the space reserved is rows times columns.
    Inserter(oracle::Session& s, std::string table, std::vector<std::string> columns)
        : s_(s),
          table_(std::move(table)),
          columns_(std::move(columns)),
          batch_(oracle::OnServer(s) ? kServerBatch : 1) {
        pending_.reserve(batch_ * columns_.size());
    }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // Values are appended row after row to the flat list, and the write happens as soon as it
    // holds batch_ rows. On a database file each call therefore sends its row at once; on a server
    // the 200th call sends the first statement. A row of the wrong length is refused before
    // anything is gathered, because it would shift the values of the rows after it.
    void Row(const std::vector<Variant>& values) {
        // Every column gets a value; a mismatch is a programming error here.
        if (values.size() != columns_.size()) throw sys::Exception("Inserter: wrong arity");
        pending_.insert(pending_.end(), values.begin(), values.end());
        if (pending_.size() == batch_ * columns_.size()) Write();
    }

    // Nothing is sent when the last batch came out even or no row was ever added, so an empty
    // table costs no statement.
    void Finish() {
        if (!pending_.empty()) Write();
    }

  private:
    void Write() {
        const size_t rows = pending_.size() / columns_.size();
        // Full batches and the shorter last one have different SQL text, so each kind keeps its
        // own prepared statement. With 450 rows on a server, full_ is prepared once and executed
        // twice for 200 rows each, then last_ is prepared for the remaining 50.
        std::unique_ptr<db::Statement>& stmt = rows == batch_ ? full_ : last_;
        if (!stmt || stmtRows_[rows == batch_ ? 0 : 1] != rows) {
            stmt = s_.Prepare(InsertSql(rows));
            stmtRows_[rows == batch_ ? 0 : 1] = rows;
        }
        // The names are :C<column>_<row>, in the order the values are gathered.
        for (size_t i = 0; i < pending_.size(); ++i)
            stmt->Bind(BindName(i % columns_.size(), i / columns_.size()), pending_[i]);
        stmt->Execute();
        stmt->Reset();
        pending_.clear();
    }

    // Gives the name without the colon, as Bind takes it; InsertSql puts the colon in front. Both
    // must go through this function, or the statement and its values no longer match.
    static std::string BindName(size_t column, size_t row) {
        return "C" + std::to_string(column) + "_" + std::to_string(row);
    }

    // One row gives a plain VALUES list. Two rows of columns A and B give INSERT INTO T (A, B)
    // SELECT :C0_0, :C1_0 FROM DUAL UNION ALL SELECT :C0_1, :C1_1 FROM DUAL. Table and column
    // names are written in as they are, so they must come from constants in the code.
    std::string InsertSql(size_t rows) const {
        std::string cols;
        for (const auto& c : columns_) cols += (cols.empty() ? "" : ", ") + c;
        std::string sql = "INSERT INTO " + table_ + " (" + cols + ") ";
        if (rows == 1) {
            sql += "VALUES (";
            for (size_t c = 0; c < columns_.size(); ++c)
                sql += (c ? ", :" : ":") + BindName(c, 0);
            return sql + ")";
        }
        for (size_t r = 0; r < rows; ++r) {
            sql += r ? " UNION ALL SELECT " : "SELECT ";
            for (size_t c = 0; c < columns_.size(); ++c)
                sql += (c ? ", :" : ":") + BindName(c, r);
            sql += " FROM DUAL";
        }
        return sql;
    }

    oracle::Session& s_;
    std::string table_;
    std::vector<std::string> columns_;
    size_t batch_;
    std::vector<Variant> pending_;
    std::unique_ptr<db::Statement> full_, last_;
    // A zero or a different count makes Write prepare the statement again, so a statement is never
    // bound with more or fewer rows than its text has.
    size_t stmtRows_[2] = {0, 0};  // rows of full_ and last_
};

struct Company {
    int64_t code;
    const char* razaoSocial;
    const char* nomeFantasia;
    const char* uf;
    int64_t cnpjBase;  // the first eight digits
};

// The codes must run from 1 without a gap: Companies() numbers the generated companies by position
// plus one, so the first one after these eight gets code 9. The demo users are granted companies 1
// to 8 by these codes.
const Company kCompanies[] = {
    {1, "Metalúrgica Serra Azul Ltda", "Serra Azul", "SP", 12345678},
    {2, "Agropecuária Vale do Ipê S.A.", "Vale do Ipê", "MG", 23456789},
    {3, "Distribuidora Litoral Norte Ltda", "Litoral Norte", "BA", 34567890},
    {4, "Construtora Horizonte Paulista Ltda", "Horizonte", "SP", 45678901},
    {5, "Indústria Têxtil Araucária S.A.", "Têxtil Araucária", "PR", 56789012},
    {6, "Transportes Cerrado Goiano Ltda", "Cerrado Transportes", "GO", 67890123},
    {7, "Cerâmica São João do Sul Ltda", "Cerâmica São João", "SC", 78901234},
    {8, "Laticínios Campos Gerais S.A.", "Campos Gerais", "PR", 89012345},
};

const char* const kUfs[] = {"SP", "MG", "RJ", "PR", "SC", "RS", "BA", "GO", "PE", "CE", "ES", "MT"};

struct Family {
    const char* name;
    std::vector<const char*> groups;
};

// The order is significant, since Materials() derives the codes from it: the first family is 10,
// the second 20, and groups count from 1 within their family, so the second group of the first
// family is the pair (10, 2). Inserting an entry in the middle renumbers what follows. The ten
// families hold 37 groups together.
const std::vector<Family>& Families() {
    static const std::vector<Family> f = {
        {"Matérias-primas",
         {"Aço e laminados", "Alumínio", "Resinas plásticas", "Tintas e vernizes"}},
        {"Embalagens", {"Caixas de papelão", "Filmes plásticos", "Paletes", "Etiquetas"}},
        {"Material de escritório", {"Papelaria", "Suprimentos de impressão", "Mobiliário"}},
        {"Manutenção elétrica",
         {"Cabos e fios", "Disjuntores e painéis", "Iluminação", "Motores elétricos"}},
        {"Manutenção mecânica",
         {"Rolamentos", "Correias e polias", "Vedações", "Parafusos e fixadores"}},
        {"Equipamentos de proteção individual",
         {"Luvas", "Calçados de segurança", "Protetores auriculares", "Óculos e máscaras"}},
        {"Limpeza e higiene", {"Produtos de limpeza", "Descartáveis", "Higiene pessoal"}},
        {"Informática",
         {"Computadores", "Periféricos", "Redes e cabeamento", "Licenças de software"}},
        {"Combustíveis e lubrificantes",
         {"Óleo diesel", "Gasolina e etanol", "Óleos lubrificantes", "Graxas"}},
        {"Ferramentas",
         {"Ferramentas manuais", "Ferramentas elétricas", "Instrumentos de medição"}},
    };
    return f;
}

const char* const kCostObjects[] = {
    "Administração geral",
    "Diretoria",
    "Controladoria",
    "Recursos humanos",
    "Tecnologia da informação",
    "Jurídico",
    "Compras",
    "Almoxarifado",
    "Produção - linha 1",
    "Produção - linha 2",
    "Produção - linha 3",
    "Manutenção industrial",
    "Qualidade",
    "Engenharia de processos",
    "Segurança do trabalho",
    "Logística - expedição",
    "Logística - frota",
    "Comercial - vendas internas",
    "Comercial - representantes",
    "Marketing",
    "Pesquisa e desenvolvimento",
    "Obras civis - ampliação da fábrica",
    "Projeto ERP",
    "Refeitório",
    "Portaria e vigilância",
    "Meio ambiente",
    "Filial Curitiba - operação",
    "Filial Salvador - operação",
    "Treinamento e desenvolvimento",
    "Saúde ocupacional",
};

// Names with the plain-letter spelling used for database user names.
struct Name {
    const char* text;
    // Must stay plain upper-case letters, because Employees builds Oracle user names from it by
    // joining an initial and a surname.
    const char* ascii;
};

const Name kFirstNames[] = {
    {"Ana", "ANA"},           {"João", "JOAO"},         {"Maria", "MARIA"},
    {"José", "JOSE"},         {"Antônio", "ANTONIO"},   {"Francisca", "FRANCISCA"},
    {"Carlos", "CARLOS"},     {"Paulo", "PAULO"},       {"Lúcia", "LUCIA"},
    {"Pedro", "PEDRO"},       {"Luís", "LUIS"},         {"Márcia", "MARCIA"},
    {"Fernanda", "FERNANDA"}, {"Rafael", "RAFAEL"},     {"Juliana", "JULIANA"},
    {"Marcos", "MARCOS"},     {"Patrícia", "PATRICIA"}, {"Luciano", "LUCIANO"},
    {"Aline", "ALINE"},       {"Sérgio", "SERGIO"},     {"Cláudia", "CLAUDIA"},
    {"Ricardo", "RICARDO"},   {"Beatriz", "BEATRIZ"},   {"Rodrigo", "RODRIGO"},
    {"Camila", "CAMILA"},     {"Fábio", "FABIO"},       {"Larissa", "LARISSA"},
    {"Gustavo", "GUSTAVO"},   {"Simone", "SIMONE"},     {"André", "ANDRE"},
    {"Vânia", "VANIA"},       {"Thiago", "THIAGO"},     {"Renata", "RENATA"},
    {"Vinícius", "VINICIUS"}, {"Débora", "DEBORA"},     {"Eduardo", "EDUARDO"},
};

const Name kSurnames[] = {
    {"Silva", "SILVA"},         {"Santos", "SANTOS"},       {"Oliveira", "OLIVEIRA"},
    {"Souza", "SOUZA"},         {"Rodrigues", "RODRIGUES"}, {"Ferreira", "FERREIRA"},
    {"Alves", "ALVES"},         {"Pereira", "PEREIRA"},     {"Lima", "LIMA"},
    {"Gomes", "GOMES"},         {"Ribeiro", "RIBEIRO"},     {"Carvalho", "CARVALHO"},
    {"Araújo", "ARAUJO"},       {"Melo", "MELO"},           {"Barbosa", "BARBOSA"},
    {"Conceição", "CONCEICAO"}, {"Magalhães", "MAGALHAES"}, {"Brandão", "BRANDAO"},
    {"Simões", "SIMOES"},       {"Gonçalves", "GONCALVES"}, {"Assunção", "ASSUNCAO"},
    {"Monteiro", "MONTEIRO"},   {"Cardoso", "CARDOSO"},     {"Teixeira", "TEIXEIRA"},
    {"Nogueira", "NOGUEIRA"},   {"Damásio", "DAMASIO"},     {"Falcão", "FALCAO"},
    {"Peçanha", "PECANHA"},     {"Moura", "MOURA"},         {"Castro", "CASTRO"},
};

// "12.345.678/0001-95": the CNPJ of a head office, with its two check digits.
std::string Cnpj(int64_t base8, int branch) {
    // Digits 0 to 7 hold the base, 8 to 11 the branch, 12 and 13 the check digits. Both numbers
    // are filled from the right, which pads short ones with zeros: branch 1 becomes 0001. Digits
    // beyond eight or four are dropped from the left.
    int d[14];
    int64_t b = base8;
    for (int i = 7; i >= 0; --i, b /= 10) d[i] = static_cast<int>(b % 10);
    for (int i = 11, br = branch; i >= 8; --i, br /= 10) d[i] = br % 10;
    auto check = [&](int len) {
        static const int w13[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
        // Both check digits use one weight list. For twelve digits the pointer skips the leading 6
        // and starts at 5, for thirteen it starts at 6, so the last digit has weight 2 either way.
        const int* w = w13 + (13 - len);
        int sum = 0;
        for (int i = 0; i < len; ++i) sum += d[i] * w[i];
        const int r = sum % 11;
        // For base 12345678 and branch 1 the first sum is 222, remainder 2, digit 9. With that 9
        // included the second sum is 237, remainder 6, digit 5, which gives the ending 95.
        // Remainders 0 and 1 give 0, as 11 - r would not fit in one digit.
        return r < 2 ? 0 : 11 - r;
    };
    // The first check digit has to be stored before the second is computed, because check(13)
    // reads d[12].
    d[12] = check(12);
    d[13] = check(13);
    std::string s;
    for (int i = 0; i < 14; ++i) {
        if (i == 2 || i == 5) s += '.';
        if (i == 8) s += '/';
        if (i == 12) s += '-';
        s += static_cast<char>('0' + d[i]);
    }
    return s;
}

// The approvers of up to four levels, level 1 in n[0]. A slot left untouched stays a default
// Variant and goes into the table as it is.
struct Levels {
    Variant n[4];
};

// One value band of a split rule, with approvers of its own beside those of the rule it belongs
// to.
struct Band {
    double amount;
    Levels levels;
    int alterado;
};

struct Rule {
    int64_t keyA = 0;  // family, or cost object
    int64_t keyB = 0;  // group (stock rules only)
    Levels levels;
    int alterado = 0;
    std::vector<Band> bands;  // non-empty: the rule is split
};

// A rule set as it is held in memory before writing. MakeRuleSet leaves altered and alterer null;
// a caller that wants the marked rows stamped with a later change must set both before
// WriteRuleSets.
struct RuleSet {
    int64_t id = 0;
    int64_t company = 0;
    int situacao = 0;
    int ativo = 0;
    sys::TDateTime created = 0;
    std::string creator;
    Variant altered;  // date of the last change mark, or null
    Variant alterer;
    std::vector<Rule> stock;
    std::vector<Rule> cost;
};

// Builds the rows of a database in one transaction. Identifiers are counted here; the
// sequences are created afterwards to continue from them.
class Builder {
  public:
    // The day is fixed once at construction, so a build that runs past midnight still dates all
    // its rows from the same day.
    explicit Builder(oracle::Session& s) : s_(s), today_(std::floor(sys::Now())) {}

    // Whole-second stamp `daysAgo` days before today at hh:mm.
    sys::TDateTime Stamp(int daysAgo, int hh, int mm) const {
        // A TDateTime counts days, so the time of day is added as a fraction: Stamp(2, 16, 40) is
        // today minus 2 plus 60000 / 86400.
        return today_ - daysAgo + (hh * 3600 + mm * 60) / 86400.0;
    }
    // Gives a number from 0 to n - 1; n must not be 0. Each call advances the one generator of the
    // build, so an added or removed call changes the random choices made after it.
    uint32_t Rand(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    void Companies(int64_t count) {
        Inserter ins(s_, "KORVA_FIS.EMPRESA",
                     {"CODIGO_EMPRESA", "RAZAO_SOCIAL", "NOME_FANTASIA", "UF", "CGC"});
        for (int64_t i = 0; i < count; ++i) {
            if (i < static_cast<int64_t>(std::size(kCompanies))) {
                const Company& c = kCompanies[i];
                ins.Row({Variant(c.code), Variant(c.razaoSocial), Variant(c.nomeFantasia),
                         Variant(c.uf), Variant(Cnpj(c.cnpjBase, 1))});
            } else {
                const int64_t code = i + 1;
                const Name& a = kSurnames[i % std::size(kSurnames)];
                // The second surname comes from a different place in the list. The two positions
                // differ by 6i + 3, which is odd and so never a multiple of the 30 surnames, and
                // the name never repeats itself. A list of another length needs this checked
                // again.
                const Name& b = kSurnames[(i * 7 + 3) % std::size(kSurnames)];
                ins.Row({Variant(code),
                         Variant(std::string("Comercial ") + a.text + " & " + b.text + " Ltda"),
                         Variant(std::string(a.text) + " & " + b.text),
                         Variant(kUfs[i % std::size(kUfs)]),
                         Variant(Cnpj(10000000 + code * 7919, 1))});
            }
        }
        ins.Finish();
    }

    // Families and groups: the demo's named ones, then numbered ones up to `families`.
    std::vector<std::pair<int64_t, int64_t>> Materials(int64_t families, int64_t groupsPerFamily) {
        Inserter fam(s_, "KORVA_MAT.FAMILIA", {"CODIGO_FAMILIA", "NOME"});
        Inserter grp(s_, "KORVA_MAT.GRUPO", {"CODIGO_FAMILIA", "CODIGO_GRUPO", "NOME"});
        std::vector<std::pair<int64_t, int64_t>> pairs;
        const auto& named = Families();
        for (int64_t f = 0; f < families; ++f) {
            const int64_t code = (f + 1) * 10;
            // groupsPerFamily == 0 asks for the groups listed in Families(). With any other value
            // even the named families get numbered groups, such as "Embalagens - grupo 1". A
            // family past the named ones takes its name from its code, so the eleventh is "Família
            // 110", and has no groups when groupsPerFamily is 0.
            if (f < static_cast<int64_t>(named.size()) && groupsPerFamily == 0) {
                fam.Row({Variant(code), Variant(named[f].name)});
                for (size_t g = 0; g < named[f].groups.size(); ++g) {
                    grp.Row({Variant(code), Variant(static_cast<int64_t>(g + 1)),
                             Variant(named[f].groups[g])});
                    pairs.emplace_back(code, static_cast<int64_t>(g + 1));
                }
                continue;
            }
            const std::string base = f < static_cast<int64_t>(named.size())
                                         ? std::string(named[f].name)
                                         : "Família " + std::to_string(code);
            fam.Row({Variant(code), Variant(base)});
            for (int64_t g = 1; g <= groupsPerFamily; ++g) {
                grp.Row(
                    {Variant(code), Variant(g), Variant(base + " - grupo " + std::to_string(g))});
                // The pairs come back in code order, which is what the callers' selections by
                // index count on to pick the same groups in each build.
                pairs.emplace_back(code, g);
            }
        }
        fam.Finish();
        grp.Finish();
        return pairs;
    }

    std::vector<int64_t> CostObjects(int64_t count) {
        Inserter ins(s_, "KORVA_GER.OBJETO_CUSTO", {"CODIGO_OBJETO_CUSTO", "DESCRICAO"});
        std::vector<int64_t> codes;
        for (int64_t i = 0; i < count; ++i) {
            const int64_t code = 1001 + i;
            const size_t n = std::size(kCostObjects);
            std::string text = kCostObjects[i % n];
            // After the 30 listed texts the list starts again with a number that keeps the
            // descriptions distinct: code 1031 is "Administração geral - 2".
            if (i >= static_cast<int64_t>(n)) text += " - " + std::to_string(i / n + 1);
            ins.Row({Variant(code), Variant(text)});
            codes.push_back(code);
        }
        ins.Finish();
        return codes;
    }

    // Employees: the demo users first, then generated people. Every 11th is dismissed
    // ('D'), every 13th has no database user. Returns the user names of active employees.
    void Employees(int64_t count) {
        // The count includes the two demo users, so Employees(300) generates 298 people with ids 3
        // to 300. The names of active users are gathered in approvers_, the demo users included,
        // for RandomLevels to draw from.
        Inserter ins(s_, "KORVA_RH.FUNCIONARIO", {"ID_ENTIDADE", "NOME", "USERNAME", "SITUACAO"});
        int64_t id = 1;
        ins.Row({Variant(id++), Variant("Roberta Falcão Monteiro"), Variant("ADM_COMPRAS"),
                 Variant("A")});
        ins.Row({Variant(id++), Variant("Otávio Brandão Lima"), Variant("ANALISTA_COMPRAS"),
                 Variant("A")});
        approvers_ = {"ADM_COMPRAS", "ANALISTA_COMPRAS"};
        std::set<std::string> used(approvers_.begin(), approvers_.end());
        std::map<std::string, int> suffix;
        const size_t nf = std::size(kFirstNames), ns = std::size(kSurnames);
        for (int64_t i = 0; id <= count; ++i, ++id) {
            // The steps 7 and 11 share no factor with the list lengths 36 and 30, so first names
            // and last surnames each run through their whole list before repeating. The divisions
            // shift the surnames after each full round, which varies the combinations. Changing
            // the length of a list can break this.
            const Name& f = kFirstNames[(i * 7) % nf];
            const Name& m = kSurnames[(i * 3 + i / nf) % ns];
            const Name& l = kSurnames[(i * 11 + 5 + i / (nf * ns)) % ns];
            const std::string nome = std::string(f.text) + " " + m.text + " " + l.text;
            const bool dismissed = i % 11 == 10;
            const bool noUser = i % 13 == 12;
            Variant user;
            if (!noUser) {
                std::string u = std::string(1, f.ascii[0]) + l.ascii;
                // Cutting at 24 leaves six characters for the number added below within the 30
                // that an Oracle user name may have.
                if (u.size() > 24) u.resize(24);
                // Namesakes get a number: ASILVA, ASILVA2, ASILVA3...
                std::string candidate = u;
                // The counter is kept per base name, so the next namesake goes on from the last
                // number used instead of trying 2, 3, 4 again. The set is still checked, because a
                // name could also have been taken by a demo user.
                for (int& k = suffix.try_emplace(u, 1).first->second; used.count(candidate);)
                    candidate = u + std::to_string(++k);
                used.insert(candidate);
                user = Variant(candidate);
                // The approvers stop growing at 400, however many employees there are. Dismissed
                // people never enter the list; the first of them with a user name is kept apart,
                // so that a rule can be given a dismissed approver on purpose.
                if (!dismissed && approvers_.size() < 400) approvers_.push_back(candidate);
                if (dismissed && dismissedUser_.empty()) dismissedUser_ = candidate;
            }
            ins.Row({Variant(id), Variant(nome), user, Variant(dismissed ? "D" : "A")});
        }
        ins.Finish();
    }

    // Fills one to four levels from the first slot on, with no gap and no approver twice. A
    // position already taken moves on to the next one, wrapping at the end, so approvers_ must
    // hold at least four names: with fewer the search could go on for ever, and with none Rand
    // would divide by zero.
    Levels RandomLevels() {
        Levels l;
        const int count = 1 + static_cast<int>(Rand(4));
        std::set<size_t> picked;
        for (int i = 0; i < count; ++i) {
            size_t k = Rand(static_cast<uint32_t>(approvers_.size()));
            while (picked.count(k)) k = (k + 1) % approvers_.size();
            picked.insert(k);
            l.n[i] = Variant(approvers_[k]);
        }
        return l;
    }

    std::vector<Band> RandomBands(int alterado) {
        // A zero marks an unused place, so the second choice gives two bands, 10000 and 100000,
        // and the others three. Amounts rise within each choice.
        static const double kAmounts[][3] = {
            {5000.0, 50000.0, 500000.0}, {10000.0, 100000.0, 0}, {2500.0, 25000.0, 250000.0}};
        const auto& a = kAmounts[Rand(3)];
        std::vector<Band> bands;
        for (double amount : a)
            if (amount > 0) bands.push_back({amount, RandomLevels(), alterado});
        return bands;
    }

    // A rule set over the given pairs and cost objects; every `splitEvery`-th rule is split
    // into value bands. `changedEvery` > 0 marks every n-th row as changed (all when 1).
    RuleSet MakeRuleSet(int64_t company, int situacao, int ativo,
                        const std::vector<std::pair<int64_t, int64_t>>& pairs,
                        const std::vector<int64_t>& costs, int splitEvery, int changedEvery) {
        RuleSet r;
        r.id = nextRuleSet_++;
        r.company = company;
        r.situacao = situacao;
        r.ativo = ativo;
        // Later rule sets are younger: id 1 is created 135 days ago, id 2 110 and id 3 85. From id
        // 7 on the date would lie in the future.
        r.created = Stamp(static_cast<int>(160 - 25 * r.id), 9, 15);
        r.creator = "ADM_COMPRAS";
        int row = 0;
        // One counter runs over stock rules, cost rules and splits together. With changedEvery 3,
        // the first stock rule is marked, the second is not, the split of that second rule takes
        // the third count, and the third rule is marked again. All bands of one split share a
        // single mark.
        auto mark = [&] { return changedEvery > 0 && (row++ % changedEvery) == 0 ? 1 : 0; };
        size_t i = 0;
        for (const auto& [f, g] : pairs) {
            Rule rule;
            rule.keyA = f;
            rule.keyB = g;
            rule.levels = RandomLevels();
            rule.alterado = mark();
            // Stock rules split at index 1, cost rules below at index 2, then every splitEvery-th.
            // With 4 the stock rules 1, 5, 9 are split and the cost rules 2, 6, 10. So splitEvery
            // needs to be at least 2 for any stock split and at least 3 for any cost split; 0
            // turns splitting off.
            if (splitEvery > 0 && i % splitEvery == 1) rule.bands = RandomBands(mark());
            r.stock.push_back(std::move(rule));
            ++i;
        }
        i = 0;
        for (int64_t c : costs) {
            Rule rule;
            rule.keyA = c;
            rule.levels = RandomLevels();
            rule.alterado = mark();
            if (splitEvery > 0 && i % splitEvery == 2) rule.bands = RandomBands(mark());
            r.cost.push_back(std::move(rule));
            ++i;
        }
        return r;
    }

    void WriteRuleSets(const std::vector<RuleSet>& sets) {
        Inserter wf(s_, "KORVA_GER.ALCADA_WF",
                    {"ID_ALCADA_WF", "DATA_CRIACAO", "USUARIO_CRIACAO", "DATA_ALTERACAO",
                     "USUARIO_ALTERACAO", "CODIGO_EMPRESA", "SITUACAO", "ATIVO"});
        const std::vector<std::string> levelCols = {"NIVEL_1", "NIVEL_2", "NIVEL_3", "NIVEL_4",
                                                    "ALTERADO"};
        // Appends the level columns that the four rule and band tables have in common. withLevels
        // appends the values in the same order, so the two have to be changed together.
        auto cols = [&](std::vector<std::string> head) {
            head.insert(head.end(), levelCols.begin(), levelCols.end());
            return head;
        };
        Inserter grupo(s_, "KORVA_GER.ALCADA_WF_GRUPO",
                       cols({"ID_ALCADA_WF_GRUPO", "ID_ALCADA_WF", "DATA_CRIACAO",
                             "USUARIO_CRIACAO", "CODIGO_FAMILIA", "CODIGO_GRUPO", "ALCADA_VALOR"}));
        Inserter grupoValor(s_, "KORVA_GER.ALCADA_WF_GRUPO_VALOR",
                            cols({"ID_ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO", "DATA_CRIACAO",
                                  "USUARIO_CRIACAO", "ALCADA_VALOR"}));
        Inserter custo(s_, "KORVA_GER.ALCADA_WF_CUSTO",
                       cols({"ID_ALCADA_WF_CUSTO", "ID_ALCADA_WF", "DATA_CRIACAO",
                             "USUARIO_CRIACAO", "CODIGO_OBJETO_CUSTO", "ALCADA_VALOR"}));
        Inserter custoValor(s_, "KORVA_GER.ALCADA_WF_CUSTO_VALOR",
                            cols({"ID_ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO", "DATA_CRIACAO",
                                  "USUARIO_CRIACAO", "ALCADA_VALOR"}));
        auto withLevels = [](std::vector<Variant> head, const Levels& l, int alterado) {
            for (const auto& v : l.n) head.push_back(v);
            head.push_back(Variant(alterado));
            return head;
        };
        for (const RuleSet& r : sets) {
            const Variant who(r.creator);
            wf.Row({Variant(r.id), Variant::FromDateTime(r.created), who, r.altered, r.alterer,
                    Variant(r.company), Variant(r.situacao), Variant(r.ativo)});
            int k = 0;
            // Rows were saved during office hours of the month after the rule set was
            // created; rows marked as changed were saved again at the rule set's last
            // change, by the user who made it (the editor restamps a row at every save).
            auto stamp = [&](int alterado) -> std::pair<Variant, Variant> {
                // k counts the rows of this rule set, bands included, and spreads their times. A
                // changed row falls 0 to 49 minutes before the last change. The others start from
                // 09:15 on the day of creation: row 1 gets the next day at 09:52, and since at
                // most 539 minutes are added none is later than 18:14. Marked rows of a rule set
                // whose altered is null also take this second way.
                ++k;
                if (alterado == 1 && !r.altered.IsNull())
                    return {Variant::FromDateTime(r.altered.AsDateTime() - (k % 50) / 1440.0),
                            r.alterer};
                return {Variant::FromDateTime(r.created + k % 30 + ((k * 37) % 540) / 1440.0), who};
            };
            for (const Rule& rule : r.stock) {
                const auto [when, user] = stamp(rule.alterado);
                const int64_t id = nextStock_++;
                // ALCADA_VALOR is a flag here, 1 when the rule has bands, while in the band tables
                // the column of the same name holds the amount. A split rule still writes its own
                // levels as well.
                grupo.Row(withLevels({Variant(id), Variant(r.id), when, user, Variant(rule.keyA),
                                      Variant(rule.keyB), Variant(rule.bands.empty() ? 0 : 1)},
                                     rule.levels, rule.alterado));
                for (const Band& b : rule.bands) {
                    const auto [bandWhen, bandUser] = stamp(b.alterado);
                    grupoValor.Row(withLevels({Variant(nextStockBand_++), Variant(id), bandWhen,
                                               bandUser, Variant(b.amount)},
                                              b.levels, b.alterado));
                }
            }
            for (const Rule& rule : r.cost) {
                const auto [when, user] = stamp(rule.alterado);
                const int64_t id = nextCost_++;
                custo.Row(withLevels({Variant(id), Variant(r.id), when, user, Variant(rule.keyA),
                                      Variant(rule.bands.empty() ? 0 : 1)},
                                     rule.levels, rule.alterado));
                for (const Band& b : rule.bands) {
                    const auto [bandWhen, bandUser] = stamp(b.alterado);
                    custoValor.Row(withLevels({Variant(nextCostBand_++), Variant(id), bandWhen,
                                               bandUser, Variant(b.amount)},
                                              b.levels, b.alterado));
                }
            }
        }
        for (Inserter* i : {&wf, &grupo, &grupoValor, &custo, &custoValor}) i->Finish();
    }

    // Workflow groups configured by hand: an old, inactive one of purchases of supplies
    // and an active one of another base table (purchase requisitions).
    void ManualWorkflows() {
        Inserter grp(s_, "KORVA_GER.GRUPO_WORKFLOW",
                     {"ID_GRUPO_WORKFLOW", "ID_TABELA_BASE", "DESCRICAO", "CODIGO_EMPRESA", "ATIVO",
                      "ORIGEM", "DATA_CRIACAO", "USUARIO_CRIACAO"});
        Inserter wf(s_, "KORVA_GER.WORKFLOW",
                    {"ID_WORKFLOW", "ID_GRUPO_WORKFLOW", "DESCRICAO", "TIPO_COMPRA",
                     "VALOR_INICIAL", "VALOR_FINAL"});
        Inserter item(s_, "KORVA_GER.WORKFLOW_ITEM",
                      {"ID_WORKFLOW_ITEM", "ID_WORKFLOW", "NIVEL", "USERNAME"});
        const Variant when = Variant::FromDateTime(Stamp(400, 14, 0));
        grp.Row({Variant(nextGroupWf_++), Variant(2), Variant("Compras de suprimentos (manual)"),
                 Variant(1), Variant(0), Variant("M"), when, Variant("ADM_COMPRAS")});
        grp.Row({Variant(nextGroupWf_++), Variant(1), Variant("Requisições de compra"), Variant(),
                 Variant(1), Variant(), when, Variant("ADM_COMPRAS")});
        // These are the ids of the two groups just added, written as literals. That holds because
        // nextGroupWf_ is 1 on entry, so this method can run only once per Builder and before
        // anything else takes a group id.
        for (int64_t g = 1; g <= 2; ++g) {
            const int64_t id = nextWf_++;
            wf.Row({Variant(id), Variant(g), Variant("Aprovação geral"), Variant("E"), Variant(0.0),
                    Variant()});
            item.Row({Variant(nextWfItem_++), Variant(id), Variant(1), Variant("ADM_COMPRAS")});
        }
        for (Inserter* i : {&grp, &wf, &item}) i->Finish();
    }

    // Each counter already stands at the next free id: after three rule sets SQ_ALCADA_WF starts
    // at 4. It must be read after the last row is written, or the sequence would hand out ids that
    // are in use.
    SequenceStarts Starts() const {
        return {{"KORVA_GER.SQ_ALCADA_WF", nextRuleSet_},
                {"KORVA_GER.SQ_ALCADA_WF_GRUPO", nextStock_},
                {"KORVA_GER.SQ_ALCADA_WF_GRUPO_VALOR", nextStockBand_},
                {"KORVA_GER.SQ_ALCADA_WF_CUSTO", nextCost_},
                {"KORVA_GER.SQ_ALCADA_WF_CUSTO_VALOR", nextCostBand_},
                {"KORVA_GER.SQ_GRUPO_WORKFLOW", nextGroupWf_},
                {"KORVA_GER.SQ_WORKFLOW", nextWf_},
                {"KORVA_GER.SQ_WORKFLOW_ITEM", nextWfItem_}};
    }

    const std::string& DismissedUser() const { return dismissedUser_; }

  private:
    oracle::Session& s_;
    sys::TDateTime today_;
    // The fixed seed makes the generator give the same series in each run, so the random choices
    // repeat as long as the calls come in the same order; the dates still follow the current day.
    std::mt19937 rng_{20261215u};
    std::vector<std::string> approvers_;
    std::string dismissedUser_;
    int64_t nextRuleSet_ = 1, nextStock_ = 1, nextStockBand_ = 1, nextCost_ = 1, nextCostBand_ = 1,
            nextGroupWf_ = 1, nextWf_ = 1, nextWfItem_ = 1;
};

template <typename T>
std::vector<T> AllButEveryNth(const std::vector<T>& v, size_t n, size_t offset) {
    // Drops the elements at offset, offset + n and so on: n 5 and offset 4 leave out indexes 4, 9
    // and 14. The offset must be below n, otherwise nothing is dropped.
    std::vector<T> out;
    for (size_t i = 0; i < v.size(); ++i)
        if (i % n != offset) out.push_back(v[i]);
    return out;
}

template <typename T>
std::vector<T> EveryNth(const std::vector<T>& v, size_t n, size_t offset = 0) {
    // Takes indexes offset, offset + n and so on, so n 4 and offset 1 give 1, 5, 9. An offset past
    // the end gives an empty list; n must not be 0, or the loop would not end.
    std::vector<T> out;
    for (size_t i = offset; i < v.size(); i += n) out.push_back(v[i]);
    return out;
}

// The lookup is used without a test because Build has run CheckDemoPasswords first. The user must
// exist before flags and grants are set, and GrantCompany refuses an unknown company, so the rows
// for companies 1 to 8 must be in place by now.
void CreateDemoUsers(oracle::Session& admin, const Passwords& passwords) {
    for (const DemoUser& u : DemoUsers()) {
        const auto it = passwords.find(u.name);
        CreateUser(admin, u.name, it->second);
        SetPermissionFlags(admin, u.name, u.flags);
        for (int64_t c : u.companies) GrantCompany(admin, u.name, c);
    }
}

// Called before the database is created, so that a missing or unusable password stops the build
// with nothing to undo. Entries for other users are ignored.
void CheckDemoPasswords(const Passwords& passwords) {
    for (const DemoUser& u : DemoUsers()) {
        const auto it = passwords.find(u.name);
        if (it == passwords.end()) throw sys::Exception("No password given for the user " + u.name);
        CheckPassword(it->second);
    }
}

// The applied rule set gets its workflow group the way the module applies it: by the
// purchasing administrator, with the role enabled.
void Apply(const std::string& path, const std::string& rolePassword, const Passwords& passwords,
           int64_t ruleSet) {
    // Opens a session of its own as the demo administrator, whose user and company grants must
    // therefore exist already. The role password is passed a second time as the secret to be
    // masked if enabling the role fails.
    auto session = oracle::Session::Logon(path, "ADM_COMPRAS", passwords.at("ADM_COMPRAS"));
    ExecuteSecretDdl(
        *session, std::string("SET ROLE ") + kRoleName + " IDENTIFIED BY \"" + rolePassword + "\"",
        rolePassword, std::string("Enabling the role ") + kRoleName);
    session->Execute("begin korva_ger.pkg_regras_workflow.gerar_regras(:id_alcada_wf); end;",
                     {{"id_alcada_wf", Variant(ruleSet)}});
}

// Builds a database: schema, rows through `fill` in one transaction, sequences, users,
// then `after`. Removes what it made when any step fails.
template <typename Fill, typename After>
void Build(const std::string& path, const std::string& rolePassword, const Passwords& passwords,
           Fill fill, After after) {
    CheckDemoPasswords(passwords);
    const CreateUndo undo(path);
    // This stands outside the try block, so a failure to create the database is passed on without
    // undo.Run() being called.
    oracle::CreateDatabase(path);
    try {
        // The session and the Builder live inside the try block. When a step throws, both are gone
        // before the handler below runs the undo, so the files are not removed under a session
        // opened here.
        auto admin = oracle::Session::OpenAdministrative(path);
        CreateSchemaObjects(*admin, rolePassword);
        Builder b(*admin);
        admin->StartTransaction();
        try {
            fill(b);
            admin->Commit();
        } catch (...) {
            admin->Rollback();
            throw;
        }
        CreateSequences(*admin, b.Starts());
        GrantRolePrivileges(*admin);
        CreateDemoUsers(*admin, passwords);
        // Ends the administrative session before `after` logs on by itself. The Builder still
        // refers to that session, so it must not be used from here on.
        admin.reset();
        after();
    } catch (...) {
        undo.Run();
        throw;
    }
}

}  // namespace

const std::vector<DemoUser>& DemoUsers() {
    // The flags are in the order noInsert, noUpdate, noDelete, and true forbids: the second user
    // may update but neither insert nor delete. Both names also appear as literals in Employees,
    // MakeRuleSet and Apply, so renaming a user here means changing them there.
    static const std::vector<DemoUser> users = {
        {"ADM_COMPRAS",
         "Administradora de compras: todos os direitos, todas as empresas",
         {false, false, false},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"ANALISTA_COMPRAS",
         "Analista de compras: não inclui nem exclui; empresas 1, 2 e 4",
         {true, false, true},
         {1, 2, 4}},
    };
    return users;
}

Passwords ParsePasswords(std::istream& in) {
    Passwords out;
    std::string line;
    // The number goes up for blank and comment lines too, so an error names the line as an editor
    // shows it. The message leaves out the text of the line, which may hold a password.
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // The first '=' separates, so a password may contain more of them. Blanks around the name
        // are removed but the password is kept exactly: "  adm_compras =a=b " stores "a=b " with
        // its final blank under ADM_COMPRAS. A name given twice keeps the later password.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            throw sys::Exception("Password line " + std::to_string(n) +
                                 " is not of the form NAME=password");
        std::string name = line.substr(first, eq - first);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        out[NormalizeUserName(name)] = line.substr(eq + 1);
    }
    return out;
}

void CreateDemoDatabase(const std::string& path, const std::string& rolePassword,
                        const Passwords& passwords) {
    Build(
        path, rolePassword, passwords,
        [](Builder& b) {
            b.Companies(8);
            const auto pairs = b.Materials(static_cast<int64_t>(Families().size()), 0);
            const auto costs = b.CostObjects(30);
            b.Employees(300);
            b.ManualWorkflows();

            std::vector<RuleSet> sets;
            // Company 1: applied, no marks.
            sets.push_back(b.MakeRuleSet(1, 1, 1, EveryNth(pairs, 2), EveryNth(costs, 3), 4, 0));
            // Company 2: pending changes on every third row; one level names a former
            // employee that is no longer in the employee table.
            RuleSet pending =
                b.MakeRuleSet(2, 2, 1, EveryNth(pairs, 4, 1), EveryNth(costs, 5, 1), 3, 3);
            pending.altered = Variant::FromDateTime(b.Stamp(2, 16, 40));
            pending.alterer = Variant("ANALISTA_COMPRAS");
            // Generated user names have no underscore, so this one cannot match an employee. It
            // goes into level 4 whatever RandomLevels filled, which may leave empty levels before
            // it.
            pending.stock.at(0).levels.n[3] = Variant("RSOUZA_ANTIGO");
            // This approver, unlike the one above, does have an employee row, with SITUACAO 'D'.
            // The test covers an employee table too short to contain a dismissed person with a
            // user name.
            if (!b.DismissedUser().empty())
                pending.cost.at(0).levels.n[1] = Variant(b.DismissedUser());
            sets.push_back(std::move(pending));
            // Company 4: inactive, never applied.
            sets.push_back(
                b.MakeRuleSet(4, 0, 0, EveryNth(pairs, 6, 2), EveryNth(costs, 10, 4), 0, 1));
            b.WriteRuleSets(sets);
        },
        [&] { Apply(path, rolePassword, passwords, kDemoAppliedRuleSet); });
}

LargeSizes LargeSizesFor(int64_t employees) {
    LargeSizes s;
    s.employees = employees;
    // The number of pairs and of cost objects grows with the employees above a minimum: 10000
    // employees give 500 pairs and 200 cost objects, 100 give 50 and 20. Families are rounded up,
    // so there are never fewer pairs than asked for.
    const int64_t pairs = std::max<int64_t>(50, employees / 20);
    s.families = (pairs + s.groupsPerFamily - 1) / s.groupsPerFamily;
    s.costObjects = std::max<int64_t>(20, employees / 50);
    return s;
}

void CreateLargeDatabase(const std::string& path, const std::string& rolePassword,
                         const Passwords& passwords, int64_t employees) {
    // Refused before Build is called, so nothing is created. The minimum also gives RandomLevels
    // far more approvers than the four it needs.
    if (employees < 100) throw sys::Exception("A large database needs at least 100 employees");
    const LargeSizes size = LargeSizesFor(employees);
    Build(
        path, rolePassword, passwords,
        [&](Builder& b) {
            b.Companies(size.companies);
            const auto pairs = b.Materials(size.families, size.groupsPerFamily);
            const auto costs = b.CostObjects(size.costObjects);
            b.Employees(size.employees);
            b.ManualWorkflows();
            std::vector<RuleSet> sets;
            // Four pairs and cost objects in five: the rest has no rule anywhere, as the
            // editor's copy of a rule needs.
            sets.push_back(b.MakeRuleSet(1, 1, 1, AllButEveryNth(pairs, 5, 4),
                                         AllButEveryNth(costs, 5, 4), 5, 0));
            // The even indexes taken here include 4, 14 and 24, which the first set leaves out.
            // Over the three sets together, the indexes without a rule are 9, 19, 29 and so on.
            RuleSet pending = b.MakeRuleSet(2, 2, 1, EveryNth(pairs, 2), EveryNth(costs, 2), 5, 7);
            pending.altered = Variant::FromDateTime(b.Stamp(1, 10, 5));
            pending.alterer = Variant("ANALISTA_COMPRAS");
            sets.push_back(std::move(pending));
            sets.push_back(
                b.MakeRuleSet(3, 0, 1, EveryNth(pairs, 10, 3), EveryNth(costs, 10, 3), 5, 1));
            b.WriteRuleSets(sets);
        },
        [&] { Apply(path, rolePassword, passwords, 1); });
}

}  // namespace erp
