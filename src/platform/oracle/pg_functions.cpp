#include "platform/oracle/pg_functions.h"

namespace oracle {

const std::string& PgFunctionsSql() {
    static const std::string sql = R"SQL(
create schema if not exists ora;
revoke create on schema ora from public;
grant usage on schema ora to public;

-- Text to a number as the engine reads it: empty text is NULL; blanks and control
-- characters around the number are ignored; digits with an optional sign, point and
-- exponent, anything else ORA-01722.
create or replace function ora.ora_to_number(v text) returns numeric
language plpgsql immutable strict parallel safe as $$
declare
    m text[];
begin
    if v = '' then
        return null;
    end if;
    m := regexp_match(v, '^[\x01-\x20]*([-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?)[\x01-\x20]*$');
    if m is null then
        raise exception 'ORA-01722: invalid number';
    end if;
    return m[1]::numeric;
end
$$;
create or replace function ora.ora_to_number(v numeric) returns numeric
language sql immutable strict parallel safe as 'select v';
)SQL";
    return sql;
}

}  // namespace oracle
