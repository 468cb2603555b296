/*
 * Supplies the PostgreSQL script that creates schema ora, whose functions give numbers, text,
 * arithmetic, row limits and scalar subqueries Oracle's results and ORA- errors. The binary
 * arithmetic functions and the chain fold pass their results through one rounding function, so a
 * single operator and a longer expression round alike at each step. The ROWNUM overloads only pack
 * their pairs into arrays for one shared calculation, and the scalar subquery check is an
 * aggregate built from a step and a final function. Order in the script matters: PostgreSQL by
 * default checks SQL-language bodies at creation, and an aggregate needs its support functions, so
 * helpers come before their users.
 */
#include "platform/oracle/pg_functions.h"

namespace oracle {

// The raw literal passes backslashes to PostgreSQL unchanged, which the regular expressions rely
// on; its SQL delimiter lets quotes and parentheses appear freely inside. In ora_dec15 the
// whole-number branch also takes zero, for which log would raise an error. For 2/3, floor(log) is
// -1, so 14 + 1 = 15 decimals are kept: 0.666666666666667; for 1234.5 it is 3, so 11 are kept. In
// ora_substr, 'hello' with position -3 and length 2 starts at 5 - 3 + 1 = 3 and gives 'll';
// capping the length at the text's own keeps a huge length within the integer cast.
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

-- A number as Oracle writes it without a format: no trailing zeros of the fraction and
-- no zero before the point (.5, -.25); text as it is, empty text NULL.
create or replace function ora.ora_text(v numeric) returns text
language sql immutable strict parallel safe as
$$ select regexp_replace(trim_scale(v)::text, '^(-?)0\.', '\1.') $$;
create or replace function ora.ora_text(v text) returns text
language sql immutable parallel safe as $$ select nullif(v, '') $$;

-- Arithmetic as the engine does it: whole results exact; a result with a fraction
-- rounded to 15 significant digits (so 0.1 + 0.2 is 0.3), without trailing zeros;
-- division by zero ORA-01476.
create or replace function ora.ora_dec15(v numeric) returns numeric
language sql immutable strict parallel safe as
$$ select trim_scale(case when v = trunc(v) then v
                         else round(v, 14 - floor(log(abs(v)))::int) end) $$;
create or replace function ora.ora_add(a numeric, b numeric) returns numeric
language sql immutable strict parallel safe as $$ select ora.ora_dec15(a + b) $$;
create or replace function ora.ora_sub(a numeric, b numeric) returns numeric
language sql immutable strict parallel safe as $$ select ora.ora_dec15(a - b) $$;
create or replace function ora.ora_mul(a numeric, b numeric) returns numeric
language sql immutable strict parallel safe as $$ select ora.ora_dec15(a * b) $$;
create or replace function ora.ora_div(a numeric, b numeric) returns numeric
language plpgsql immutable strict parallel safe as $$
begin
    if b = 0 then
        raise exception 'ORA-01476: divisor is equal to zero';
    end if;
    return ora.ora_dec15(a / b);
end
$$;
-- A chain of one precedence level, folded left to right: vals[1] ops[1] vals[2] ...
-- Any NULL makes the result NULL, but a division by zero after it still fails.
create or replace function ora.ora_arith(vals numeric[], ops text[]) returns numeric
language plpgsql immutable parallel safe as $$
declare
    acc numeric := vals[1];
    b numeric;
    anynull boolean := vals[1] is null;
begin
    for i in 1 .. coalesce(array_length(ops, 1), 0) loop
        b := vals[i + 1];
        if b is null then
            anynull := true;
        elsif ops[i] = '/' and b = 0 and not anynull then
            raise exception 'ORA-01476: divisor is equal to zero';
        elsif not anynull then
            acc := ora.ora_dec15(case ops[i] when '+' then acc + b when '-' then acc - b
                                             when '*' then acc * b else acc / b end);
        end if;
    end loop;
    return case when not anynull then acc end;
end
$$;

-- LENGTH in characters (NULL for NULL and empty text). SUBSTR by characters: position 0
-- is 1, a negative position counts from the end, fractions are cut off; a position
-- outside the text or a length below 1 gives NULL.
create or replace function ora.ora_length(s text) returns integer
language sql immutable parallel safe as $$ select nullif(char_length(s), 0) $$;
create or replace function ora.ora_substr(s text, pos numeric, len numeric) returns text
language plpgsql immutable parallel safe as $$
declare
    n integer;
    p numeric;
begin
    if s is null or s = '' or pos is null or len is null or trunc(len) < 1 then
        return null;
    end if;
    n := char_length(s);
    p := trunc(pos);
    if p = 0 then
        p := 1;
    elsif p < 0 then
        p := n + p + 1;
    end if;
    if p < 1 or p > n then
        return null;
    end if;
    return substr(s, p::integer, least(trunc(len), n)::integer);
end
$$;
create or replace function ora.ora_substr(s text, pos numeric) returns text
language sql immutable parallel safe as $$ select ora.ora_substr(s, pos, char_length(s)) $$;

-- || and CONCAT: NULL reads as ''; a result beyond 4000 bytes is ORA-01489.
create or replace function ora.ora_concat(variadic parts text[]) returns text
language plpgsql immutable parallel safe as $$
declare
    r text := array_to_string(parts, '');
begin
    if octet_length(r) > 4000 then
        raise exception 'ORA-01489: result of string concatenation is too long';
    end if;
    return nullif(r, '');
end
$$;

-- ROWNUM conditions of a query block as a row limit: the rows kept are the longest
-- prefix 1..m whose every number satisfies each condition (a row is numbered only when
-- it is kept, so the first number that fails ends the rows). NULL is no limit, as LIMIT
-- reads it. Written as pairs (operator, bound), up to three conditions.
create or replace function ora.ora_rownum_limit_of(ops text[], bounds numeric[]) returns bigint
language plpgsql immutable parallel safe as $$
declare
    lim numeric;
    k numeric;
    m numeric;
begin
    for i in 1 .. coalesce(array_length(ops, 1), 0) loop
        k := bounds[i];
        m := case
            when k is null then 0  -- a comparison with NULL is never true
            when ops[i] = '<=' then greatest(0, floor(k))
            when ops[i] = '<' then greatest(0, ceil(k) - 1)
            when ops[i] = '=' then case when k = 1 then 1 else 0 end
            when ops[i] = '>' then case when k < 1 then null else 0 end
            when ops[i] = '>=' then case when k <= 1 then null else 0 end
            when ops[i] = '<>' then case when k >= 1 and k = floor(k) then k - 1 end
        end;
        if m is not null then
            lim := least(coalesce(lim, m), m);
        end if;
    end loop;
    return case when lim is not null then least(lim, 9e18)::bigint end;
end
$$;
create or replace function ora.ora_rownum_limit(o1 text, b1 numeric) returns bigint
language sql immutable parallel safe as
$$ select ora.ora_rownum_limit_of(array[o1], array[b1]) $$;
create or replace function ora.ora_rownum_limit(o1 text, b1 numeric, o2 text, b2 numeric)
returns bigint language sql immutable parallel safe as
$$ select ora.ora_rownum_limit_of(array[o1, o2], array[b1, b2]) $$;
create or replace function ora.ora_rownum_limit(o1 text, b1 numeric, o2 text, b2 numeric,
                                                o3 text, b3 numeric)
returns bigint language sql immutable parallel safe as
$$ select ora.ora_rownum_limit_of(array[o1, o2, o3], array[b1, b2, b3]) $$;

-- The value of a scalar subquery: more than one row is ORA-01427.
create or replace function ora.ora_single_step(state anyarray, v anyelement) returns anyarray
language plpgsql immutable parallel safe as $$
begin
    if cardinality(state) > 0 then
        raise exception 'ORA-01427: single-row subquery returns more than one row';
    end if;
    return array_append(state, v);
end
$$;
create or replace function ora.ora_single_final(state anyarray) returns anyelement
language sql immutable parallel safe as $$ select state[1] $$;
create or replace aggregate ora.ora_single(anyelement) (
    sfunc = ora.ora_single_step, stype = anyarray, finalfunc = ora.ora_single_final,
    initcond = '{}');
)SQL";
    // The local static is built on the first call and lives until program exit, so callers may
    // keep the reference. In the script's ROWNUM part, the smallest limit wins: < 5.5 gives
    // ceil(5.5) - 1 = 5 and <> 3 gives 2, so both together keep 2 rows, while > 0.5 holds from row
    // 1 and adds no limit. The 9e18 cap keeps the result within bigint. For ora_single, the empty
    // initial array makes state[1] NULL when there are no rows, and since the step is not strict,
    // a NULL row is stored and counted, so a second row still raises the error.
    return sql;
}

}  // namespace oracle
