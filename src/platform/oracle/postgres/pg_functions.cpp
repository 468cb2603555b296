// The engine's SQL functions on PostgreSQL (pg_functions.h), as the SQL text that creates
// them in schema `ora`: text, numbers, conversions, checks of written values, ROWNUM
// limits; the date functions come from pg_date_functions.cpp.
#include "platform/oracle/postgres/pg_functions.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/oracle/postgres/pg_date_functions.h"

namespace oracle {

namespace {

// Encodes through a small local buffer, so `out` is touched only once the whole character is
// ready. A value with no UTF-8 form, such as a surrogate or anything above 0x10FFFF, adds nothing
// and the caller gets no sign of it. The table builders below depend on characters standing at
// matching places, so they must pass encodable code points: a character skipped on one side would
// shift every pair after it.
void AppendUtf8(std::string& out, UChar32 c) {
    // Four bytes are enough for the longest UTF-8 sequence, which code points from 0x10000 to
    // 0x10FFFF need.
    uint8_t buf[4];
    // Serves as write offset and then as length: it has to start at 0, and after the macro it
    // holds the number of bytes written.
    int32_t n = 0;
    // Has to start as false, because U8_APPEND sets the flag on failure but does not clear it on
    // success.
    UBool err = false;
    // The macro changes `n` and `err` in place although it reads like a call. For 'é' (U+00E9) it
    // writes C3 A9 and leaves n at 2; for U+10400 it writes four bytes and leaves n at 4. The 4 is
    // the capacity of `buf` and has to follow its size.
    U8_APPEND(buf, n, 4, c, err);
    // The length is passed explicitly because `buf` has no terminating zero and the bytes after
    // the first `n` are uninitialized.
    if (!err) out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

// ICU's simple per-character case mapping beyond ASCII as the two texts of a translate()
// call: every code point the mapping changes, and its image at the same place. It is the
// mapping the engine applies on SQLite, so UPPER and LOWER give the same text on both
// backends whatever the server's locale ('ß' stays 'ß', 'İ' lowers to 'i').
std::pair<std::string, std::string> CaseMapping(bool upper) {
    // `first` is the "from" text and `second` the "to" text. They match by character, not by byte:
    // 'İ' takes two bytes and its lower case image 'i' one, so the byte sizes of the two strings
    // can differ while their character counts stay equal.
    std::pair<std::string, std::string> t;
    // ASCII is left out because the SQL runs upper() or lower() with the "C" collation before
    // translate(), and that step already maps A-Z and a-z. The ascending walk meets each code
    // point once, so no character stands twice in the "from" text, where translate() would use
    // only its first place.
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        // Surrogates (U+D800 to U+DFFF) are halves of UTF-16 pairs, not characters, and cannot be
        // written in UTF-8.
        if (U_IS_SURROGATE(c)) continue;
        // The simple mappings give exactly one code point for one code point, which is what a
        // translate() table can express. The two directions are not inverses: 'ς' (U+03C2) goes up
        // to 'Σ', but 'Σ' goes down to 'σ' (U+03C3). One table therefore cannot be made by
        // swapping the sides of the other.
        UChar32 m = upper ? u_toupper(c) : u_tolower(c);
        // translate() leaves characters it does not find as they are, so unchanged ones need no
        // entry. Leaving them out also matters for speed, since the server scans the table for
        // each character of the text it converts.
        if (m == c) continue;
        // The text goes unescaped between single quotes in the SQL. That works because characters
        // on this side start at U+0080, so no quote, dollar sign or '@' can come from here.
        AppendUtf8(t.first, c);
        // Must follow the append above without any condition between them: a missing image would
        // pair the later characters wrongly, and translate() deletes characters left without a
        // partner. For upper case, 'à' (U+00E0) is paired with 'À' (U+00C0) and 'µ' (U+00B5) with
        // 'Μ' (U+039C). An image may be ASCII, as 'ı' gives 'I', but it is then a letter and
        // cannot end the SQL literal.
        AppendUtf8(t.second, m);
    }
    // Both texts are in the same ascending order of the source character. The check in kTextSql
    // relies on this too: it converts the whole "from" text with the server's collation and
    // compares the result with the whole "to" text.
    return t;
}

// The letters and digits beyond ASCII (ICU's u_isalnum) as ranges of a regular expression
// bracket: the characters INITCAP counts as part of a word.
std::string AlnumRanges() {
    // Holds only the inside of a bracket, without the brackets themselves, so that the same text
    // fits after `[0-9A-Za-z` and after `[^0-9A-Za-z`.
    std::string out;
    // Starts after ASCII because the pattern in ora_initcap spells out 0-9, A-Z and a-z itself.
    // The loop variable is also moved forward in the body, so one pass of the loop can cover a
    // whole run of characters.
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        // u_isalnum accepts letters and decimal digits, but not signs such as '×', fractions such
        // as '½' or combining accents. A combining accent therefore ends a word in INITCAP: 'e',
        // U+0301, 't' is read as two words with a separator between them, and the 't' becomes 'T'.
        if (U_IS_SURROGATE(c) || !u_isalnum(c)) continue;
        // `c` and `last` are the two inclusive ends of a run. The loop below looks one code point
        // ahead, so it tests for 0x10FFFF first and stops there instead of asking about a value
        // beyond Unicode. Starting at 'À' (U+00C0), it stops at 'Ö' (U+00D6), because U+00D7 is
        // '×'.
        UChar32 last = c;
        while (last < 0x10FFFF && !U_IS_SURROGATE(last + 1) && u_isalnum(last + 1)) ++last;
        // Written for a run of any length: 'ª' (U+00AA), whose neighbour U+00AB is a quotation
        // mark, is added as this one character and nothing more.
        AppendUtf8(out, c);
        // Only a run of two or more gets a range, and its end is then greater than its start, as a
        // bracket range requires.
        if (last > c) {
            // This hyphen stands between the two ends of one run, so the expression reads it as a
            // range and not as a member of the bracket. The runs À to Ö and Ø to ö become
            // `À-ÖØ-ö`, which stays unambiguous although nothing separates the ranges.
            out += '-';
            AppendUtf8(out, last);
        }
        // The loop's own increment then moves to the code point after the run, which was already
        // found not to belong to it. Without this jump each further member would start a range of
        // its own (À-Ö, Á-Ö, Â-Ö and so on) and the expression would grow enormously. A run ending
        // at 0x10FFFF ends the loop.
        c = last;
    }
    // The ranges are ascending and do not overlap. Like the case tables, the text contains no
    // quote, backslash, bracket or '@', so it can be put into the quoted pattern without escaping.
    return out;
}

// `text` with every `key` replaced by `value`.
std::string Fill(std::string text, const std::string& key, const std::string& value) {
    // `at` moves past the inserted value, so the value itself is not searched: one that contained
    // the key could not cause endless replacement. The key must not be empty, since find() matches
    // an empty string at every position. In "x@K@y@K@" with "ab" for "@K@", the first match is at
    // 1, the search resumes at 3, and the result is "xabyab".
    for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += value.size())
        text.replace(at, key.size(), value);
    // `text` is the function's own copy, so the caller's string or literal stays unchanged. A key
    // that does not occur gives the text back as it was, without an error, so a misspelt marker
    // goes unnoticed here.
    return text;
}

// Schema, errors, conversions, arithmetic, checks of written values, aggregates.
const char* kCoreSql = R"SQL(
create schema if not exists ora;
revoke create on schema ora from public;
grant usage on schema ora to public;

-- Raises `msg` (an "ORA-nnnnn: text" message) as SQLSTATE P0001. The second argument gives
-- the result type and should be an input of the caller, so that the planner does not
-- evaluate the call ahead of the condition that guards it.
create or replace function ora.ora_error(msg text, sample anyelement) returns anyelement
language plpgsql immutable parallel safe as $$
begin
    raise exception '%', msg;
end
$$;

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

-- A number rounded as the engine keeps results with a fraction: to 15 significant digits
-- (so 0.1 + 0.2 is 0.3), without trailing zeros; whole numbers stay exact. (Not STRICT,
-- as none of the SQL wrappers here: the planner inlines a STRICT one only when its body is
-- strict too.)
create or replace function ora.ora_dec15(v numeric) returns numeric
language sql immutable parallel safe as
$$ select trim_scale(case when v = trunc(v) then v
                         else round(v, 14 - floor(log(abs(v)))::int) end) $$;

-- A number as Oracle writes it without a format: at most 15 significant digits, no
-- trailing zeros of the fraction and no zero before the point (.5, -.25); text as it is,
-- empty text NULL.
create or replace function ora.ora_text(v numeric) returns text
language sql immutable parallel safe as
$$ select regexp_replace(ora.ora_dec15(v)::text, '^(-?)0\.', '\1.') $$;
create or replace function ora.ora_text(v text) returns text
language sql immutable parallel safe as $$ select nullif(v, '') $$;

-- Arithmetic as the engine does it: whole results exact, results with a fraction rounded
-- as ora_dec15; division by zero ORA-01476.
create or replace function ora.ora_add(a numeric, b numeric) returns numeric
language sql immutable parallel safe as $$ select ora.ora_dec15(a + b) $$;
create or replace function ora.ora_sub(a numeric, b numeric) returns numeric
language sql immutable parallel safe as $$ select ora.ora_dec15(a - b) $$;
create or replace function ora.ora_mul(a numeric, b numeric) returns numeric
language sql immutable parallel safe as $$ select ora.ora_dec15(a * b) $$;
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

-- ROUND and TRUNC of a number to `d` places (none: 0), half away from zero; MOD with the
-- sign of the dividend, MOD(a, 0) = a.
create or replace function ora.ora_round_num(v numeric, d numeric) returns numeric
language sql immutable parallel safe as
$$ select trim_scale(round(v, least(greatest(trunc(coalesce(d, 0)), -1000), 1000)::int)) $$;
create or replace function ora.ora_trunc_num(v numeric, d numeric) returns numeric
language sql immutable parallel safe as
$$ select trim_scale(trunc(v, least(greatest(trunc(coalesce(d, 0)), -1000), 1000)::int)) $$;
create or replace function ora.ora_mod(a numeric, b numeric) returns numeric
language sql immutable parallel safe as
$$ select case when b = 0 then a else mod(a, b) end $$;
-- POWER and SQRT in binary floating point, as the engine computes them, written back with
-- every digit the double holds; the square root of a negative number is NULL.
create or replace function ora.ora_power(a numeric, b numeric) returns numeric
language sql immutable parallel safe as
$$ select (power(a::float8, b::float8))::text::numeric $$;
create or replace function ora.ora_sqrt(v numeric) returns numeric
language sql immutable parallel safe as
$$ select case when v >= 0 then (sqrt(v::float8))::text::numeric end $$;

-- SUM and AVG: exact sums, the result rounded as ora_dec15; NULL for no rows.
create or replace function ora.ora_avg_step(state numeric[], v numeric) returns numeric[]
language sql immutable strict parallel safe as
$$ select array[state[1] + v, state[2] + 1] $$;
create or replace function ora.ora_avg_final(state numeric[]) returns numeric
language sql immutable strict parallel safe as
$$ select case when state[2] > 0 then ora.ora_dec15(state[1] / state[2]) end $$;
create or replace aggregate ora.ora_sum(numeric) (
    sfunc = numeric_add, stype = numeric, finalfunc = ora.ora_dec15,
    combinefunc = numeric_add, parallel = safe);
create or replace aggregate ora.ora_avg(numeric) (
    sfunc = ora.ora_avg_step, stype = numeric[], finalfunc = ora.ora_avg_final,
    initcond = '{0,0}');

-- GREATEST and LEAST: NULL when any argument is NULL.
create or replace function ora.ora_greatest(variadic v anycompatiblearray) returns anycompatible
language sql immutable parallel safe as
$$ select case when array_position(v, null) is null then (select max(x) from unnest(v) x) end $$;
create or replace function ora.ora_least(variadic v anycompatiblearray) returns anycompatible
language sql immutable parallel safe as
$$ select case when array_position(v, null) is null then (select min(x) from unnest(v) x) end $$;

-- Values written to columns. NUMBER(p,s): rounded to the scale, ORA-01438 beyond the
-- precision (p = 0: NUMBER without precision, taken as it is).
create or replace function ora.ora_num(v numeric, p integer, s integer, col text) returns numeric
language sql immutable parallel safe as $$
select case when p <= 0 or v is null then v
            when abs(round(v, s)) < power(10::numeric, p - s) then round(v, s)
            else ora.ora_error('ORA-01438: value larger than specified precision allowed for this column', v)
       end $$;
create or replace function ora.ora_num(v text, p integer, s integer, col text) returns numeric
language sql immutable parallel safe as $$ select ora.ora_num(ora.ora_to_number(v), p, s, col) $$;
create or replace function ora.ora_num(v timestamp, p integer, s integer, col text) returns numeric
language sql immutable parallel safe as
$$ select case when v is not null
                 then ora.ora_error('ORA-01722: invalid number', extract(epoch from v)) end $$;
-- VARCHAR2(size), CHAR(size) (pad = 1: blank-padded to the size), CLOB (size = 0): the
-- length in characters checked, ORA-12899 naming the column.
create or replace function ora.ora_str(v text, size integer, pad integer, col text) returns text
language sql immutable parallel safe as $$
select case when v is null or v = '' then null
            when size > 0 and char_length(v) > size then
                ora.ora_error('ORA-12899: value too large for column ' || col || ' (actual: ' ||
                              char_length(v) || ', maximum: ' || size || ')', v)
            when pad = 1 and size > 0 then rpad(v, size)
            else v
       end $$;
create or replace function ora.ora_str(v numeric, size integer, pad integer, col text) returns text
language sql immutable parallel safe as $$ select ora.ora_str(ora.ora_text(v), size, pad, col) $$;
create or replace function ora.ora_str(v timestamp, size integer, pad integer, col text) returns text
language sql immutable parallel safe as
$$ select ora.ora_str(to_char(v, 'YYYY-MM-DD HH24:MI:SS'), size, pad, col) $$;

-- CURRVAL of a sequence: ORA-08002 before the session's first NEXTVAL of it (`shown` is
-- its Oracle name).
create or replace function ora.ora_currval(seq regclass, shown text) returns bigint
language plpgsql stable parallel unsafe as $$
begin
    return currval(seq);
exception when object_not_in_prerequisite_state then
    raise exception 'ORA-08002: sequence %.CURRVAL is not yet defined in this session', shown;
end
$$;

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

-- ROWNUM conditions of a query block as a row limit: the rows kept are the longest
-- prefix 1..m whose every number satisfies each condition (a row is numbered only when
-- it is kept, so the first number that fails ends the rows). NULL is no limit, as LIMIT
-- reads it. The conditions are the operators `ops` with their bounds at the same places.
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
)SQL";

// Text functions; @UPPER_FROM@ and the like are filled from ICU.
const char* kTextSql = R"SQL(
-- UPPER and LOWER by the engine's simple per-character mapping, whatever the server's
-- locale: ASCII by the "C" rules, the rest by a table made from ICU.
create or replace function ora.ora_upper(s text) returns text
language sql immutable parallel safe as $$
select case when octet_length(s) = char_length(s) then nullif(upper(s collate "C"), '')
            else translate(upper(s collate "C"), '@UPPER_FROM@', '@UPPER_TO@') end $$;
create or replace function ora.ora_lower(s text) returns text
language sql immutable parallel safe as $$
select case when octet_length(s) = char_length(s) then nullif(lower(s collate "C"), '')
            else translate(lower(s collate "C"), '@LOWER_FROM@', '@LOWER_TO@') end $$;
-- translate() with the whole table costs a scan of it per character (100,000 names with
-- accents: seconds). Where the server has the C library's "C.utf8" collation, which maps
-- one character at a time too, and it gives exactly the table's images of every
-- character the table changes, that collation does the work instead (milliseconds).
do $check$
begin
    -- Nested: the comparison names the collation, so it runs only once it is known.
    if exists (select 1 from pg_catalog.pg_collation
               where collname = 'C.utf8'
                 and collencoding in (-1, pg_catalog.pg_char_to_encoding(
                                              pg_catalog.getdatabaseencoding()))) then
        if upper('@UPPER_FROM@' collate "C.utf8") = '@UPPER_TO@'
           and lower('@LOWER_FROM@' collate "C.utf8") = '@LOWER_TO@' then
            create or replace function ora.ora_upper(s text) returns text
            language sql immutable parallel safe as
            $f$ select nullif(upper(s collate "C.utf8"), '') $f$;
            create or replace function ora.ora_lower(s text) returns text
            language sql immutable parallel safe as
            $f$ select nullif(lower(s collate "C.utf8"), '') $f$;
        end if;
    end if;
end
$check$;
-- INITCAP: the first letter of each word upper case, the others lower case; words are
-- runs of letters and digits.
create or replace function ora.ora_initcap(s text) returns text
language sql immutable parallel safe as $$
select nullif(string_agg(case when m[1] is not null
                              then ora.ora_upper(left(m[1], 1)) ||
                                   coalesce(ora.ora_lower(substr(m[1], 2)), '')
                              else ora.ora_lower(m[2]) end, '' order by k), '')
from regexp_matches(s, '([0-9A-Za-z@ALNUM@]+)|([^0-9A-Za-z@ALNUM@]+)', 'g')
     with ordinality as r(m, k) $$;

-- || and CONCAT: NULL reads as ''; a result beyond 4000 bytes is ORA-01489. (The parts
-- are named once, so that the planner inlines the call whatever they are; STABLE as
-- array_to_string is.)
create or replace function ora.ora_text_within_limit(s text) returns text
language sql immutable parallel safe as $$
select case when octet_length(s) > 4000
            then ora.ora_error('ORA-01489: result of string concatenation is too long', s)
            else nullif(s, '') end $$;
create or replace function ora.ora_concat(variadic parts text[]) returns text
language sql stable parallel safe as
$$ select ora.ora_text_within_limit(array_to_string(parts, '')) $$;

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

-- INSTR(s, sub, position, occurrence): the character position of the occurrence-th match
-- searching forward from `position`, or backward from the end when it is negative; 0 when
-- there is none; an occurrence below 1 is ORA-01428.
create or replace function ora.ora_instr(s text, sub text, pos numeric, occ numeric) returns numeric
language plpgsql immutable parallel safe as $$
declare
    n integer;
    m integer;
    p numeric;
    o numeric;
    i integer;
    step integer;
begin
    if s is null or s = '' or sub is null or sub = '' or pos is null or occ is null then
        return null;
    end if;
    p := trunc(pos);
    o := trunc(occ);
    if p = 0 then
        return 0;
    end if;
    if o < 1 then
        raise exception 'ORA-01428: argument ''%'' is out of range', ora.ora_text(o);
    end if;
    n := char_length(s);
    m := char_length(sub);
    -- Forward from the position, or backward from where a match last fits.
    if p > 0 then
        i := least(p, n + 1)::integer;
        step := 1;
    else
        i := least(n + greatest(p, -n - 1), n - m)::integer + 1;
        step := -1;
    end if;
    while i >= 1 and i + m - 1 <= n loop
        if substr(s, i, m) = sub then
            o := o - 1;
            if o = 0 then
                return i;
            end if;
        end if;
        i := i + step;
    end loop;
    return 0;
end
$$;

-- LPAD and RPAD to `n` characters (at most 4000), cutting longer text; NULL for a width
-- below 1.
create or replace function ora.ora_lpad(s text, n numeric, pad text) returns text
language sql immutable parallel safe as $$
select case when s <> '' and pad <> '' and trunc(n) >= 1
            then lpad(s, least(trunc(n), 4000)::integer, pad) end $$;
create or replace function ora.ora_rpad(s text, n numeric, pad text) returns text
language sql immutable parallel safe as $$
select case when s <> '' and pad <> '' and trunc(n) >= 1
            then rpad(s, least(trunc(n), 4000)::integer, pad) end $$;

-- REPLACE: a NULL pattern leaves the text as it is, a NULL replacement removes the
-- pattern; a result beyond 4000 bytes is ORA-01489.
create or replace function ora.ora_replace(s text, pat text, rep text) returns text
language sql immutable parallel safe as $$
select case when s is null or s = '' then null
            when pat is null or pat = '' then s
            when octet_length(replace(s, pat, coalesce(rep, ''))) > 4000
            then ora.ora_error('ORA-01489: result of string concatenation is too long', s)
            else nullif(replace(s, pat, coalesce(rep, '')), '') end $$;
-- TRANSLATE: each character of `from` becomes the one at the same place in `to`, or is
-- removed when `to` is shorter.
create or replace function ora.ora_translate(s text, f text, t text) returns text
language sql immutable parallel safe as $$
select case when f <> '' and t <> '' then nullif(translate(s, f, t), '') end $$;
-- ASCII: the first character's UTF-8 bytes read as one number; CHR: the character of a
-- code point.
create or replace function ora.ora_ascii(s text) returns bigint
language sql immutable parallel safe as $$
select case when s <> '' then
    ('x' || lpad(encode(convert_to(left(s, 1), 'UTF8'), 'hex'), 8, '0'))::bit(32)::bigint end $$;
create or replace function ora.ora_chr(n numeric) returns text
language sql immutable parallel safe as $$ select chr(trunc(n)::integer) $$;

-- A LIKE pattern with an escape character in PostgreSQL's form (backslash escapes): the
-- escape character must be one character (ORA-01425) and may only precede %, _ or
-- itself (ORA-01424).
create or replace function ora.ora_like_pattern(pat text, esc text) returns text
language plpgsql immutable parallel safe as $$
declare
    out text := '';
    i integer := 1;
    n integer;
    c text;
begin
    if pat is null or pat = '' or esc is null or esc = '' then
        return null;
    end if;
    if char_length(esc) <> 1 then
        raise exception 'ORA-01425: escape character must be character string of length 1';
    end if;
    n := char_length(pat);
    while i <= n loop
        c := substr(pat, i, 1);
        if c = esc then
            if i = n or substr(pat, i + 1, 1) not in ('%', '_', esc) then
                raise exception 'ORA-01424: missing or illegal character following the escape character';
            end if;
            out := out || '\' || substr(pat, i + 1, 1);
            i := i + 2;
        else
            out := out || case when c = '\' then '\\' else c end;
            i := i + 1;
        end if;
    end loop;
    return out;
end
$$;
)SQL";

}  // namespace

// Joins the fixed SQL, the text functions with their ICU tables and the date functions into one
// script. The caller gets a reference to a single string that lives as long as the process, so it
// may keep the reference but has to copy the text to change it.
const std::string& PgFunctionsSql() {
    // The lambda runs on the first call only, and C++ makes other threads that arrive meanwhile
    // wait for it. This matters because building the tables walks nearly the whole Unicode range
    // three times. The result depends on the ICU library the process runs with, not on the server,
    // so one string serves every connection.
    static const std::string sql = [] {
        // Each call gives both sides of one table. The "from" and "to" texts used below must come
        // from the same pair, since characters at the same place in them belong together.
        auto upper = CaseMapping(true), lower = CaseMapping(false);
        // Each case marker stands twice in kTextSql, once in the translate() version of the
        // function and once in the check that may replace it with the "C.utf8" version. Fill
        // replaces both, so the check tests exactly the table the function would otherwise use.
        std::string text = Fill(kTextSql, "@UPPER_FROM@", upper.first);
        // The order of these calls does not matter: the inserted texts contain no '@' and so
        // cannot form or break another marker. A new marker in kTextSql needs its own call here.
        // Left unfilled inside a quoted literal it would still be valid SQL, and the function
        // would be created with the marker's letters as its data.
        text = Fill(text, "@UPPER_TO@", upper.second);
        // The lower case table also affects names: the dictionary views of the PostgreSQL dialect
        // compare a server name with its ora_lower and ora_upper forms to get the engine's name
        // back, so that `employees` reads as `EMPLOYEES`.
        text = Fill(text, "@LOWER_FROM@", lower.first);
        text = Fill(text, "@LOWER_TO@", lower.second);
        // The marker stands in both halves of the INITCAP pattern, the bracket for words and the
        // negated one for everything else. Filling both with the same ranges makes them exact
        // opposites, so each character falls into one of the two. If they differed, a character
        // matched by neither would be skipped and would vanish from the result.
        text = Fill(text, "@ALNUM@", AlnumRanges());
        // The order is required. kCoreSql creates the schema and ora_error, which the text
        // functions call, and PostgreSQL by default checks the body of an SQL function when
        // creating it, so a function it calls must exist by then. The date functions come last for
        // that reason. Only the middle part has been through Fill: a marker written in the other
        // two would reach the server as it stands.
        return kCoreSql + text + PgDateFunctionsSql();
    }();
    // If building the string throws, for instance for lack of memory, the static stays
    // uninitialized and the next call tries again, so this line is reached only with a complete
    // script.
    return sql;
}

}  // namespace oracle
