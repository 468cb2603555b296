#include "erp/pg_routines.h"

namespace erp {
namespace {

// What every function is: run with its owner's rights, names found only where they must
// be (every table is written with its schema; pg_temp last, so that nobody's temporary
// objects come before them).
const std::string kDefiner =
    " security definer set search_path = pg_catalog, ora, pg_temp as $fn$\n";

// The row-level security helpers, run for every statement: no SET clause (a configuration
// change per call); every name qualified, and no session can create an object that could
// shadow an operator (PUBLIC has CREATE on no schema and no TEMP).
const std::string kHotDefiner = " security definer as $fn$\n";

// The engine's user working in this session, as the server knows it: the user of the
// login (never a name the client sets), SYS for an administrator's login, else null (the
// password role's own login, which only vouches for its password).
const std::string kSessionUser =
    "coalesce(ora.session_user_name(), (select 'SYS' from pg_catalog.pg_roles r "
    "where r.rolname = session_user and r.rolsuper))";

// Refuses a routine that writes to a session without a user, and to a user's session
// that reached it without enabling the role with its password (SET ROLE from another
// client, through the role's gate).
const std::string kWriterChecks =
    "if v_user is null or (v_user <> 'SYS' and not ora.password_role_enabled()) then\n"
    "    raise exception using message = 'ORA-01031: insufficient privileges';\nend if;\n";

// SYSDATE: the server's local time plus the database's clock offset.
const std::string kSysdate =
    "localtimestamp(0) + coalesce((select s.value::bigint from \"ora$cat\".settings s "
    "where s.key = 'clock_offset'), 0) * interval '1 second'";

// The variables of a routine that writes: who works, and when.
const std::string kUserAndNow =
    "    v_user text := " + kSessionUser + ";\n    v_now timestamp := " + kSysdate + ";\n";

// True for a rule set (alias `a`) of a company the working user may work with; every
// rule set for an administrator.
std::string Visible(const std::string& a) {
    return "(v_user = 'SYS' or exists (select 1 from korva.usuario_empresa e where e.username = "
           "v_user and e.codigo_empresa = " +
           a + ".codigo_empresa))";
}

// Refuses the routine to a user whose permission flag `column` (no_insert, no_update)
// forbids what it writes, as the rule tables refuse that user's own statements.
std::string RequireFlag(const std::string& column) {
    return "if exists (select 1 from korva.usuario_permissao p where p.username = v_user and "
           "p." +
           column +
           " = 1) then\n    raise exception using message = 'ORA-01031: insufficient "
           "privileges';\nend if;\n";
}

// A number as the engine writes it (null as empty text), for messages.
std::string NumberText(const std::string& expr) {
    return "coalesce(ora.ora_text(" + expr + "), '')";
}

// Raises the application error ORA-`code` with the text `message` (an SQL expression).
std::string Raise(int code, const std::string& message) {
    return "raise exception using message = 'ORA-" + std::to_string(code) + ": ' || " + message +
           ";\n";
}

std::string PermissionFlag(const std::string& member, const std::string& column) {
    return "create or replace function korva.\"pkg_korva." + member +
           "\"() returns numeric\nlanguage sql stable" + kDefiner + "select p." + column +
           " from korva.usuario_permissao p where p.username = " + kSessionUser + "\n$fn$;\n";
}

// The copy of one kind of rule with its value bands into the new rule set v_set, in the
// order of the rules' identifiers.
std::string CopyRules(const std::string& ruleTable, const std::string& ruleKey,
                      const std::string& ruleSequence, const std::string& keyColumns,
                      const std::string& bandTable, const std::string& bandKey,
                      const std::string& bandSequence) {
    return "for r in select s." + ruleKey + " as id from " + ruleTable +
           " s where s.id_alcada_wf = v_src order by s." + ruleKey +
           " loop\n"
           "    v_new := nextval('" +
           ruleSequence + "');\n    insert into " + ruleTable + " (" + ruleKey +
           ", id_alcada_wf, data_criacao, usuario_criacao, " + keyColumns +
           ", alcada_valor, nivel_1, nivel_2, nivel_3, nivel_4, alterado)\n"
           "    select v_new, v_set, v_now, v_user, " +
           keyColumns + ", s.alcada_valor, s.nivel_1, s.nivel_2, s.nivel_3, s.nivel_4, 1 from " +
           ruleTable + " s where s." + ruleKey + " = r.id;\n    insert into " + bandTable + " (" +
           bandKey + ", " + ruleKey +
           ", data_criacao, usuario_criacao, alcada_valor, nivel_1, nivel_2, nivel_3, nivel_4, "
           "alterado)\n    select nextval('" +
           bandSequence +
           "'), v_new, v_now, v_user, b.alcada_valor, b.nivel_1, b.nivel_2, b.nivel_3, "
           "b.nivel_4, 1 from (select v.* from " +
           bandTable + " v where v." + ruleKey + " = r.id order by v." + bandKey +
           ") b;\nend loop;\n";
}

// What each rule table lets a user's statements do, whatever the client: rows of rule sets of the
// companies in KORVA.USUARIO_EMPRESA only, inserts, updates and deletes as KORVA.USUARIO_PERMISSAO
// allows, USUARIO_CRIACAO of a new row and a changed USUARIO_CRIACAO or USUARIO_ALTERACAO naming
// the user of the login. Restrictive policies, so that they hold beside any other; the owner role
// (the routines) and administrators are not subject to them. The helpers read the user's own rows
// only; the role that works on the tables is granted them (GrantRolePrivileges).
std::string RowSecuritySql() {
    std::string sql =
        "create or replace function korva.rls_empresas() returns numeric[]\n"
        "language plpgsql stable" +
        kHotDefiner +
        "begin\nreturn (select coalesce(pg_catalog.array_agg(e.codigo_empresa), '{}') from "
        "korva.usuario_empresa e join \"ora$cat\".principals u on u.name = e.username "
        "where u.role = session_user and u.kind = 'U');\nend\n$fn$;\n"
        "create or replace function korva.rls_permite(operacao text) returns boolean\n"
        "language plpgsql stable" +
        kHotDefiner +
        "begin\nreturn coalesce((select case $1 when 'I' then p.no_insert when 'U' then "
        "p.no_update else p.no_delete end from korva.usuario_permissao p join "
        "\"ora$cat\".principals u on u.name = p.username where u.role = session_user and "
        "u.kind = 'U'), 0) <> 1;\nend\n$fn$;\n"
        "create or replace function korva_ger.rls_usuario() returns trigger\n"
        "language plpgsql" +
        kDefiner +
        "declare\n"
        "    v_user text := ora.session_user_name();\n"
        "begin\n"
        "if v_user is not null and ((new.usuario_criacao is distinct from "
        "old.usuario_criacao and new.usuario_criacao is distinct from v_user) or "
        "(new.usuario_alteracao is distinct from old.usuario_alteracao and "
        "new.usuario_alteracao is distinct from v_user)) then\n"
        "    raise exception using message = 'ORA-01031: insufficient privileges (USUARIO_CRIACAO "
        "and USUARIO_ALTERACAO name the user who works)';\n"
        "end if;\n"
        "return new;\n"
        "end\n$fn$;\n";
    const struct {
        const char* table;
        const char* company;  // the rows of the user's companies
    } tables[] = {
        {"korva_ger.alcada_wf", "codigo_empresa = any ((select korva.rls_empresas())::numeric[])"},
        // A correlated lookup of the parent by its key (whose own policy applies), so that a
        // statement on a few rows reads a few parents, not every visible one.
        {"korva_ger.alcada_wf_grupo",
         "exists (select 1 from korva_ger.alcada_wf a where a.id_alcada_wf = "
         "alcada_wf_grupo.id_alcada_wf)"},
        {"korva_ger.alcada_wf_custo",
         "exists (select 1 from korva_ger.alcada_wf a where a.id_alcada_wf = "
         "alcada_wf_custo.id_alcada_wf)"},
        {"korva_ger.alcada_wf_grupo_valor",
         "exists (select 1 from korva_ger.alcada_wf_grupo r where r.id_alcada_wf_grupo = "
         "alcada_wf_grupo_valor.id_alcada_wf_grupo)"},
        {"korva_ger.alcada_wf_custo_valor",
         "exists (select 1 from korva_ger.alcada_wf_custo r where r.id_alcada_wf_custo = "
         "alcada_wf_custo_valor.id_alcada_wf_custo)"},
    };
    for (const auto& t : tables) {
        const std::string table = t.table, company = t.company;
        auto policy = [&](const std::string& name, const std::string& rest) {
            sql += "drop policy if exists \"" + name + "\" on " + table + ";\ncreate policy \"" +
                   name + "\" on " + table + " " + rest + ";\n";
        };
        sql += "alter table " + table + " enable row level security;\n";
        policy("korva$linhas", "as permissive for all using (true) with check (true)");
        policy("korva$empresa",
               "as restrictive for all using (" + company + ") with check (" + company + ")");
        policy("korva$inclusao",
               "as restrictive for insert with check ((select korva.rls_permite('I')) and "
               "usuario_criacao = (select ora.session_user_name()))");
        policy("korva$alteracao",
               "as restrictive for update using ((select korva.rls_permite('U')))");
        policy("korva$exclusao",
               "as restrictive for delete using ((select korva.rls_permite('D')))");
        sql += "drop trigger if exists \"korva$usuario\" on " + table +
               ";\ncreate trigger \"korva$usuario\" before update on " + table +
               " for each row when (new.usuario_criacao is distinct from old.usuario_criacao or "
               "new.usuario_alteracao is distinct from old.usuario_alteracao) execute function "
               "korva_ger.rls_usuario();\n";
    }
    // The workflow that GERAR_REGRAS generates: every group stays readable (a manual
    // group of any company blocks applying), but the role changes and removes only what
    // belongs to the user's companies.
    const std::string ownGroup =
        "select 1 from korva_ger.grupo_workflow g where g.codigo_empresa = any ((select "
        "korva.rls_empresas())::numeric[]) and g.id_grupo_workflow = ";
    const struct {
        const char* table;
        const char* command;
        std::string condition;
    } workflow[] = {
        {"korva_ger.grupo_workflow", "update",
         "codigo_empresa = any ((select korva.rls_empresas())::numeric[])"},
        {"korva_ger.workflow", "delete", "exists (" + ownGroup + "workflow.id_grupo_workflow)"},
        {"korva_ger.workflow_item", "delete",
         "exists (select 1 from korva_ger.workflow w where w.id_workflow = "
         "workflow_item.id_workflow and exists (" +
             ownGroup + "w.id_grupo_workflow))"},
    };
    for (const auto& w : workflow) {
        const std::string table = w.table;
        sql += "alter table " + table + " enable row level security;\n" +
               "drop policy if exists \"korva$linhas\" on " + table +
               ";\ncreate policy \"korva$linhas\" on " + table +
               " as permissive for all using (true) with check (true);\n"
               "drop policy if exists \"korva$empresa\" on " +
               table + ";\ncreate policy \"korva$empresa\" on " + table + " as restrictive for " +
               w.command + " using (" + w.condition + ")" +
               (std::string(w.command) == "update" ? " with check (" + w.condition + ")" : "") +
               ";\n";
    }
    return sql;
}

std::string BuildSql() {
    std::string sql;

    // ---- KORVA -----------------------------------------------------------------------
    // The language settings: the engine keeps them for its sessions; called from another
    // client, the server's own date format setting follows.
    sql +=
        "create or replace function korva.set_nls_parameters() returns void\n"
        "language plpgsql" +
        kDefiner +
        "begin\n"
        "perform set_config('ora.nls_date_format', 'DD/MM/YYYY', false);\n"
        "end\n$fn$;\n";

    sql +=
        "create or replace function korva.\"pkg_korva.set_empresa\"(empresa numeric) "
        "returns void\nlanguage plpgsql" +
        kDefiner +
        "begin\n"
        "if $1 is null then\n"
        "    perform set_config('" +
        std::string(kEmpresaSetting) +
        "', '', false);\n"
        "    return;\n"
        "end if;\n"
        "if $1 <> trunc($1) or $1 < 0 or $1 > 9999 then\n    " +
        Raise(20001, "'Código de empresa inválido: ' || " + NumberText("$1")) +
        "end if;\n"
        "perform set_config('" +
        kEmpresaSetting +
        "', trunc($1)::text, false);\n"
        "end\n$fn$;\n";

    sql +=
        "create or replace function korva.\"pkg_korva.get_empresa\"() returns numeric\n"
        "language sql stable" +
        kDefiner + "select nullif(current_setting('" + kEmpresaSetting +
        "', true), '')::numeric\n$fn$;\n";

    sql += PermissionFlag("get_no_insert", "no_insert");
    sql += PermissionFlag("get_no_update", "no_update");
    sql += PermissionFlag("get_no_delete", "no_delete");

    sql +=
        "create or replace function korva.permissao_empresa(codigo_empresa numeric) "
        "returns numeric\nlanguage sql stable" +
        kDefiner +
        "select case when $1 = trunc($1) and exists (select 1 from korva.usuario_empresa e "
        "where e.username = " +
        kSessionUser + " and e.codigo_empresa = $1) then 1 else 0 end\n$fn$;\n";

    // ---- KORVA_GER.PKG_REGRAS_WORKFLOW.GERAR_REGRAS ------------------------------------
    // One workflow per stretch of amounts a rule enforces: the rule itself when it is not
    // split into bands or has no band with a positive amount, else each such band, by
    // amount then identifier, from the previous band's amount up to its own.
    const std::string oldGroups =
        "select g.id_grupo_workflow from korva_ger.grupo_workflow g where g.id_tabela_base = 2 "
        "and g.origem = 'A' and (g.id_alcada_wf = v_id or g.codigo_empresa = v_empresa)";
    // Without just-in-time compilation: the server's estimate for the rules' query of a
    // large rule set passes its threshold, and compiling it takes over a second where
    // running it takes milliseconds ("Aplicar" stalled at random).
    sql +=
        "create or replace function korva_ger.\"pkg_regras_workflow.gerar_regras\"("
        "p_id_alcada_wf numeric) returns void\nlanguage plpgsql set jit = off" +
        kDefiner +
        "declare\n"
        "    v_id numeric := $1;\n"
        "    v_empresa numeric;\n" +
        kUserAndNow +
        "    v_group numeric;\n"
        "    v_wf numeric;\n"
        "    v_band numeric;\n"
        "    s record;\n"
        "begin\n" +
        kWriterChecks +
        "if v_id = trunc(v_id) then\n"
        "    select a.codigo_empresa into v_empresa from korva_ger.alcada_wf a "
        "where a.id_alcada_wf = v_id and " +
        Visible("a") +
        ";\n"
        "end if;\n"
        "if v_empresa is null then\n    " +
        Raise(20001, "'Regras de alçada ' || " + NumberText("$1") + " || ' não encontradas.'") +
        "end if;\n" + RequireFlag("no_update") +
        // Replace the configuration generated before for this rule set or this company.
        "delete from korva_ger.workflow_item i where i.id_workflow in (select w.id_workflow "
        "from korva_ger.workflow w where w.id_grupo_workflow in (" +
        oldGroups +
        "));\n"
        "delete from korva_ger.workflow w where w.id_grupo_workflow in (" +
        oldGroups +
        ");\n"
        "delete from korva_ger.grupo_workflow g where g.id_tabela_base = 2 and g.origem = 'A' "
        "and (g.id_alcada_wf = v_id or g.codigo_empresa = v_empresa);\n"
        "v_group := nextval('korva_ger.sq_grupo_workflow');\n"
        "insert into korva_ger.grupo_workflow (id_grupo_workflow, id_tabela_base, descricao, "
        "codigo_empresa, ativo, origem, id_alcada_wf, data_criacao, usuario_criacao) values "
        "(v_group, 2, 'Alçadas de Compras Suprimentos - empresa ' || " +
        NumberText("v_empresa") +
        ", v_empresa, 1, 'A', v_id, v_now, v_user);\n"
        // A band without a positive amount would leave a gap in the amounts: nothing is
        // generated. The first such band in the order the rules are read is named.
        "select x.id into v_band from (\n"
        "    select 1 as k, r.codigo_familia as a, r.codigo_grupo as b, r.id_alcada_wf_grupo "
        "as rid, v.id_alcada_wf_grupo_valor as id, v.alcada_valor as amount\n"
        "    from korva_ger.alcada_wf_grupo r join korva_ger.alcada_wf_grupo_valor v on "
        "v.id_alcada_wf_grupo = r.id_alcada_wf_grupo where r.id_alcada_wf = v_id\n"
        "    union all\n"
        "    select 2, r.codigo_objeto_custo, 0, r.id_alcada_wf_custo, "
        "v.id_alcada_wf_custo_valor, v.alcada_valor\n"
        "    from korva_ger.alcada_wf_custo r join korva_ger.alcada_wf_custo_valor v on "
        "v.id_alcada_wf_custo = r.id_alcada_wf_custo where r.id_alcada_wf = v_id\n"
        ") x where x.amount is null or round(x.amount * 100) <= 0 "
        "order by x.k, x.a, x.b, x.rid, x.id limit 1;\n"
        "if v_band is not null then\n    " +
        Raise(20005,
              "'Faixa de valor ' || v_band || ' sem valor de alçada maior que zero; "
              "corrija-a antes de aplicar as regras.'") +
        "end if;\n"
        "for s in\n"
        "    with rules as (\n"
        "        select 1 as k, 'E'::text as tipo, r.id_alcada_wf_grupo as rid, "
        "r.codigo_familia as familia, r.codigo_grupo as grupo, null::numeric as objeto, "
        "coalesce(r.alcada_valor, 0) = 1 as split, 'Estoque - família ' || r.codigo_familia "
        "|| ', grupo ' || r.codigo_grupo as descricao, r.nivel_1, r.nivel_2, r.nivel_3, "
        "r.nivel_4\n"
        "        from korva_ger.alcada_wf_grupo r where r.id_alcada_wf = v_id\n"
        "        union all\n"
        "        select 2, 'D', r.id_alcada_wf_custo, null, null, r.codigo_objeto_custo, "
        "coalesce(r.alcada_valor, 0) = 1, 'Aplicação direta - objeto de custo ' || "
        "r.codigo_objeto_custo, r.nivel_1, r.nivel_2, r.nivel_3, r.nivel_4\n"
        "        from korva_ger.alcada_wf_custo r where r.id_alcada_wf = v_id),\n"
        "    bands as (\n"
        "        select 1 as k, v.id_alcada_wf_grupo as rid, v.id_alcada_wf_grupo_valor as id, "
        "round(v.alcada_valor * 100) as cents, v.nivel_1, v.nivel_2, v.nivel_3, v.nivel_4\n"
        "        from korva_ger.alcada_wf_grupo_valor v where v.alcada_valor > 0\n"
        "        union all\n"
        "        select 2, v.id_alcada_wf_custo, v.id_alcada_wf_custo_valor, "
        "round(v.alcada_valor * 100), v.nivel_1, v.nivel_2, v.nivel_3, v.nivel_4\n"
        "        from korva_ger.alcada_wf_custo_valor v where v.alcada_valor > 0)\n"
        "    select r.k, r.tipo, r.rid, r.familia, r.grupo, r.objeto, r.descricao || ' até R$ ' "
        "|| regexp_replace(div(b.cents, 100)::text, '(\\d)(?=(\\d{3})+$)', '\\1.', 'g') || ',' "
        "|| lpad(mod(b.cents, 100)::text, 2, '0') as descricao, b.id as faixa, "
        "coalesce(lag(b.cents) over (partition by r.k, r.rid order by b.cents, b.id), 0) "
        "as from_cents, b.cents as to_cents, b.nivel_1, b.nivel_2, b.nivel_3, b.nivel_4\n"
        "    from rules r join bands b on b.k = r.k and b.rid = r.rid where r.split\n"
        "    union all\n"
        "    select r.k, r.tipo, r.rid, r.familia, r.grupo, r.objeto, r.descricao, null, null, "
        "null, r.nivel_1, r.nivel_2, r.nivel_3, r.nivel_4\n"
        "    from rules r where not (r.split and exists (select 1 from bands b where b.k = r.k "
        "and b.rid = r.rid))\n"
        "    order by 1, 4, 5, 6, 3, 10, 8\n"
        "loop\n"
        "    v_wf := nextval('korva_ger.sq_workflow');\n"
        "    insert into korva_ger.workflow (id_workflow, id_grupo_workflow, descricao, "
        "tipo_compra, codigo_familia, codigo_grupo, codigo_objeto_custo, valor_inicial, "
        "valor_final, id_regra, id_faixa) values (v_wf, v_group, s.descricao, s.tipo, "
        "s.familia, s.grupo, s.objeto, s.from_cents / 100.0, s.to_cents / 100.0, s.rid, "
        "s.faixa);\n"
        "    insert into korva_ger.workflow_item (id_workflow_item, id_workflow, nivel, "
        "username)\n"
        "    select nextval('korva_ger.sq_workflow_item'), v_wf, l.nivel, l.username from "
        "(select * from (values (1, s.nivel_1), (2, s.nivel_2), (3, s.nivel_3), "
        "(4, s.nivel_4)) v(nivel, username) where v.username <> '' order by v.nivel) l;\n"
        "end loop;\n"
        "end\n$fn$;\n";

    // ---- KORVA_GER.REGRAS_WORKFLOW.COPIAR_REGRAS --------------------------------------
    sql +=
        "create or replace function korva_ger.\"regras_workflow.copiar_regras\"("
        "p_id_alcada_wf numeric, p_empresa_destino numeric) returns void\n"
        "language plpgsql" +
        kDefiner +
        "declare\n"
        "    v_src numeric := $1;\n"
        "    v_dest numeric := $2;\n"
        "    v_ativo numeric;\n"
        "    v_found boolean := false;\n" +
        kUserAndNow +
        "    v_set numeric;\n"
        "    v_new numeric;\n"
        "    r record;\n"
        "begin\n" +
        kWriterChecks +
        "if v_src = trunc(v_src) then\n"
        "    select a.ativo, true into v_ativo, v_found from korva_ger.alcada_wf a "
        "where a.id_alcada_wf = v_src and " +
        Visible("a") +
        ";\n"
        "end if;\n"
        "if not coalesce(v_found, false) then\n    " +
        Raise(20001,
              "'Regras de alçada de origem ' || " + NumberText("$1") + " || ' não encontradas.'") +
        "end if;\n"
        "if v_dest is null or v_dest <> trunc(v_dest) or not exists (select 1 from "
        "korva_fis.empresa e where e.codigo_empresa = v_dest) then\n    " +
        Raise(20002, "'Empresa destino ' || " + NumberText("$2") + " || ' não cadastrada.'") +
        "end if;\n"
        "if exists (select 1 from korva_ger.alcada_wf a where a.codigo_empresa = v_dest) "
        "then\n    " +
        Raise(20003, "'Empresa destino ' || " + NumberText("v_dest") +
                         " || ' já possui regras de alçada cadastradas.'") +
        "end if;\n"
        "if not exists (select 1 from korva.usuario_empresa u where u.username = v_user "
        "and u.codigo_empresa = v_dest) then\n    " +
        Raise(20004, "'Usuário sem permissão para a empresa destino ' || " + NumberText("v_dest") +
                         " || '.'") +
        "end if;\n" + RequireFlag("no_insert") +
        "v_set := nextval('korva_ger.sq_alcada_wf');\n"
        "insert into korva_ger.alcada_wf (id_alcada_wf, data_criacao, usuario_criacao, "
        "codigo_empresa, situacao, ativo) values (v_set, v_now, v_user, v_dest, 0, "
        "v_ativo);\n" +
        CopyRules("korva_ger.alcada_wf_grupo", "id_alcada_wf_grupo", "korva_ger.sq_alcada_wf_grupo",
                  "codigo_familia, codigo_grupo", "korva_ger.alcada_wf_grupo_valor",
                  "id_alcada_wf_grupo_valor", "korva_ger.sq_alcada_wf_grupo_valor") +
        CopyRules("korva_ger.alcada_wf_custo", "id_alcada_wf_custo", "korva_ger.sq_alcada_wf_custo",
                  "codigo_objeto_custo", "korva_ger.alcada_wf_custo_valor",
                  "id_alcada_wf_custo_valor", "korva_ger.sq_alcada_wf_custo_valor") +
        "end\n$fn$;\n";
    sql += RowSecuritySql();
    return sql;
}

}  // namespace

const std::string& ServerRoutinesSql() {
    static const std::string sql = BuildSql();
    return sql;
}

void InstallServerRoutines(oracle::Session& admin) {
    oracle::InstallServerCode(admin, ServerRoutinesSql());
}

}  // namespace erp
