// The date and format functions of the engine on PostgreSQL (pg_date_functions.h), as
// the SQL text that creates them in schema `ora`.
#include "platform/oracle/postgres/pg_date_functions.h"

namespace oracle {

// Supplies one SQL script that creates the date and format functions in schema `ora`. A date mask
// goes through ora_date_elements, which splits it into an array that ora_format_date walks to
// write text and ora_parse_date walks to read it, so a new mask element needs a branch in each
// place it should work. The TO_CHAR and TO_DATE entry points choose the mask, falling back to the
// session's setting, and their overloads choose the behaviour by argument type. Functions that
// reach that setting or the current date are marked stable, the others immutable; number masks
// take a separate path through ora_format_number.
const std::string& PgDateFunctionsSql() {
    // The order of the statements matters: with check_function_bodies on, PostgreSQL resolves the
    // calls in a `language sql` body at creation, so ora_last_day comes before ora_add_months, and
    // ora_error, ora_dec15, ora_text and ora_to_number must exist before this script runs. Bodies
    // in plpgsql resolve their calls when executed. `create or replace` lets the script run again,
    // but the server refuses it when a return type or parameter name changes. For NEXT_DAY, from a
    // Wednesday (dow 3) to MONDAY (t = 1), (1 - 3 + 6) % 7 + 1 gives 5 days; the same weekday
    // gives 7, never 0.
    static const std::string sql = R"SQL(
-- The session's date format (NLS_DATE_FORMAT): setting ora.nls_date_format of the server
-- session, DD/MM/RR when it is not set.
create or replace function ora.ora_nls_date_format() returns text
language sql stable parallel safe as
$$ select coalesce(nullif(current_setting('ora.nls_date_format', true), ''), 'DD/MM/RR') $$;

-- Days in a month; the last day of a date's month at the same time of day.
create or replace function ora.ora_days_in_month(y integer, m integer) returns integer
language sql immutable strict parallel safe as
$$ select extract(day from make_date(y, m, 1) + interval '1 month - 1 day')::integer $$;
create or replace function ora.ora_last_day(d timestamp) returns timestamp
language sql immutable parallel safe as
$$ select date_trunc('month', d) + interval '1 month - 1 day' + (d - date_trunc('day', d)) $$;

-- date + n days (fractions are seconds, rounded to whole ones); date - date in days.
create or replace function ora.ora_date_add(d timestamp, n numeric) returns timestamp
language sql immutable parallel safe as
$$ select d + round(n * 86400)::float8 * interval '1 second' $$;
create or replace function ora.ora_date_diff(a timestamp, b timestamp) returns numeric
language sql immutable parallel safe as
$$ select extract(epoch from a - b) / 86400 $$;

-- ADD_MONTHS: whole months (fractions cut off); the last day of a month gives the last
-- day of the result's month, a day beyond the result's month its last day.
create or replace function ora.ora_add_months(d timestamp, n numeric) returns timestamp
language sql immutable parallel safe as $$
select case when d = ora.ora_last_day(d)
            then ora.ora_last_day(d + make_interval(months => trunc(n)::integer))
            else d + make_interval(months => trunc(n)::integer) end $$;

-- MONTHS_BETWEEN: whole months when both days are the same day of the month or both the
-- last day of their months, else the difference in days (time included) over 31.
create or replace function ora.ora_months_between(a timestamp, b timestamp) returns numeric
language sql immutable parallel safe as $$
select case when extract(day from a) = extract(day from b)
                 or (a = ora.ora_last_day(a) and b = ora.ora_last_day(b))
            then m
            else ora.ora_dec15(m + (extract(epoch from a - date_trunc('month', a)) -
                                    extract(epoch from b - date_trunc('month', b))) / (31 * 86400))
       end
from (select (extract(year from a) - extract(year from b)) * 12 +
             extract(month from a) - extract(month from b) as m) x $$;

-- NEXT_DAY: the first date after `d` on the named day (a full or abbreviated English name
-- of at least two letters), at the same time of day; ORA-01846 for another name.
create or replace function ora.ora_next_day(d timestamp, name text) returns timestamp
language plpgsql immutable parallel safe as $$
declare
    days constant text[] := array['SUNDAY', 'MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY',
                                  'FRIDAY', 'SATURDAY'];
    n text := rtrim(upper(name collate "C"), ' ');
begin
    if d is null or name is null or name = '' then
        return null;
    end if;
    for t in 0 .. 6 loop
        if char_length(n) >= 2 and left(days[t + 1], char_length(n)) = n then
            return d + ((t - extract(dow from d)::integer + 6) % 7 + 1) * interval '1 day';
        end if;
    end loop;
    raise exception 'ORA-01846: not a valid day of the week';
end
$$;

-- TRUNC of a date to the unit a format names (none: the day); ORA-01898 for others.
create or replace function ora.ora_trunc_date(d timestamp, f text) returns timestamp
language sql immutable parallel safe as $$
select case when d is null then null
            else case upper(coalesce(nullif(f, ''), 'DD') collate "C")
                     when 'DD' then date_trunc('day', d) when 'DDD' then date_trunc('day', d)
                     when 'J' then date_trunc('day', d)
                     when 'MM' then date_trunc('month', d) when 'MON' then date_trunc('month', d)
                     when 'MONTH' then date_trunc('month', d)
                     when 'YYYY' then date_trunc('year', d) when 'YEAR' then date_trunc('year', d)
                     when 'YY' then date_trunc('year', d) when 'Y' then date_trunc('year', d)
                     when 'HH' then date_trunc('hour', d) when 'HH24' then date_trunc('hour', d)
                     when 'MI' then date_trunc('minute', d)
                     else ora.ora_error('ORA-01898: too many precision specifiers', d) end
       end $$;

-- A date format split into its elements. Literal text comes back with a leading '"';
-- the words (AM, PM, MON, MONTH, DAY, DY) carry a trailing chr(2) when the mask writes
-- them in lower case, chr(1) when only their first letter is upper case.
create or replace function ora.ora_date_elements(fmt text) returns text[]
language plpgsql immutable strict parallel safe as $$
declare
    elems constant text[] := array['FM', 'YYYY', 'RRRR', 'HH24', 'HH12', 'MONTH', 'YYY', 'MON',
                                   'DAY', 'DDD', 'YY', 'RR', 'MM', 'DD', 'HH', 'MI', 'SS', 'AM',
                                   'PM', 'DY', 'Y', 'D'];
    up text := upper(fmt collate "C");
    out text[] := '{}';
    n integer := char_length(fmt);
    i integer := 1;
    k integer;
    c text;
    e text;
    el text;
    found boolean;
begin
    while i <= n loop
        c := substr(fmt, i, 1);
        if c = '"' then
            k := strpos(substr(fmt, i + 1), '"');
            if k = 0 then
                raise exception 'ORA-01861: literal does not match format string';
            end if;
            out := out || ('"' || substr(fmt, i + 1, k - 1));
            i := i + k + 1;
            continue;
        end if;
        if strpos('/-:.,; ', c) > 0 then
            out := out || ('"' || c);
            i := i + 1;
            continue;
        end if;
        found := false;
        foreach e in array elems loop
            if substr(up, i, char_length(e)) = e then
                el := e;
                if e in ('AM', 'PM', 'MON', 'MONTH', 'DAY', 'DY') then
                    if ascii(substr(fmt, i, 1)) between 97 and 122 then
                        el := el || chr(2);
                    elsif ascii(substr(fmt, i + 1, 1)) between 97 and 122 then
                        el := el || chr(1);
                    end if;
                end if;
                out := out || el;
                i := i + char_length(e);
                found := true;
                exit;
            end if;
        end loop;
        if not found then
            raise exception 'ORA-01821: date format not recognized';
        end if;
    end loop;
    return out;
end
$$;

-- A date written by the elements of a format (see ora_date_elements). FM (each one
-- toggles it) drops leading zeros and padding blanks.
create or replace function ora.ora_format_date(d timestamp, elements text[]) returns text
language plpgsql immutable strict parallel safe as $$
declare
    months constant text[] := array['JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE',
                                    'JULY', 'AUGUST', 'SEPTEMBER', 'OCTOBER', 'NOVEMBER',
                                    'DECEMBER'];
    days constant text[] := array['SUNDAY', 'MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY',
                                  'FRIDAY', 'SATURDAY'];
    y integer := extract(year from d);
    mo integer := extract(month from d);
    dd integer := extract(day from d);
    h integer := extract(hour from d);
    mi integer := extract(minute from d);
    s integer := floor(extract(second from d));
    dow integer := extract(dow from d);
    fm boolean := false;
    out text := '';
    piece text;
    styled text;
    style text;
    e text;
begin
    foreach styled in array elements loop
        style := right(styled, 1);
        if style in (chr(1), chr(2)) then
            e := left(styled, -1);
        else
            style := null;
            e := styled;
        end if;
        if e = 'FM' then
            fm := not fm;
            continue;
        end if;
        piece := case
            when left(e, 1) = '"' then substr(e, 2)
            when e in ('YYYY', 'RRRR') then lpad(y::text, 4, '0')
            when e = 'YYY' then (y % 1000)::text
            when e in ('YY', 'RR') then lpad((y % 100)::text, 2, '0')
            when e = 'Y' then (y % 10)::text
            when e = 'MM' then lpad(mo::text, 2, '0')
            when e = 'DD' then lpad(dd::text, 2, '0')
            when e = 'DDD' then lpad(extract(doy from d)::text, 3, '0')
            when e = 'HH24' then lpad(h::text, 2, '0')
            when e in ('HH', 'HH12') then lpad((case when h % 12 = 0 then 12 else h % 12 end)::text, 2, '0')
            when e = 'MI' then lpad(mi::text, 2, '0')
            when e = 'SS' then lpad(s::text, 2, '0')
            when e in ('AM', 'PM') then case when h < 12 then 'AM' else 'PM' end
            when e = 'MON' then left(months[mo], 3)
            when e = 'MONTH' then rpad(months[mo], 9)
            when e = 'DY' then left(days[dow + 1], 3)
            when e = 'DAY' then rpad(days[dow + 1], 9)
            when e = 'D' then (dow + 1)::text
            else ''
        end;
        if fm and left(e, 1) <> '"' then
            if ascii(piece) between 48 and 57 then
                piece := regexp_replace(piece, '^0+(?=.)', '');
            end if;
            piece := rtrim(piece, ' ');
        end if;
        if style = chr(2) then
            piece := lower(piece collate "C");
        elsif style = chr(1) then
            piece := left(piece, 1) || lower(substr(piece, 2) collate "C");
        end if;
        out := out || piece;
    end loop;
    return nullif(out, '');
end
$$;

-- TO_CHAR(date[, format]): the session's date format when none is given.
create or replace function ora.ora_to_char_date(d timestamp, fmt text) returns text
language sql stable parallel safe as $$
select case when d is not null then
    ora.ora_format_date(d, ora.ora_date_elements(coalesce(nullif(fmt, ''),
                                                          ora.ora_nls_date_format()))) end $$;

-- A date in the engine's stored form, "YYYY-MM-DD[ HH:MM[:SS]]", or NULL when the text is
-- not one or names no valid date.
create or replace function ora.ora_stored_date(t text) returns timestamp
language plpgsql immutable strict parallel safe as $$
declare
    m text[] := regexp_match(t, '^([0-9]{4})-([0-9]{2})-([0-9]{2})(?: ([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?)?$');
    y integer;
    mo integer;
    d integer;
    h integer;
    mi integer;
    s integer;
begin
    if m is null then
        return null;
    end if;
    y := m[1];
    mo := m[2];
    d := m[3];
    h := coalesce(m[4], '0');
    mi := coalesce(m[5], '0');
    s := coalesce(m[6], '0');
    if y < 1 or mo < 1 or mo > 12 or d < 1 or d > ora.ora_days_in_month(y, mo) or h > 23
       or mi > 59 or s > 59 then
        return null;
    end if;
    return make_timestamp(y, mo, d, h, mi, s);
end
$$;

-- Digits of a date being read: blanks skipped, then 1 to `maxd` digits (ORA-01858 for
-- none). Returns {value, position after them, number of digits}.
create or replace function ora.ora_date_digits(t text, i integer, maxd integer) returns integer[]
language plpgsql immutable strict parallel safe as $$
declare
    n integer := char_length(t);
    j integer := i;
    start integer;
begin
    while j <= n and substr(t, j, 1) = ' ' loop
        j := j + 1;
    end loop;
    start := j;
    while j <= n and j - start < maxd and ascii(substr(t, j, 1)) between 48 and 57 loop
        j := j + 1;
    end loop;
    if j = start then
        raise exception 'ORA-01858: a non-numeric character was found where a numeric was expected';
    end if;
    return array[substr(t, start, j - start)::integer, j, j - start];
end
$$;

-- Text read by a date format. Fields the format lacks are the first day of the current
-- month at midnight; separators in the format match any character but a letter or digit.
create or replace function ora.ora_parse_date(t text, fmt text) returns timestamp
language plpgsql stable parallel safe as $$
declare
    months constant text[] := array['JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE',
                                    'JULY', 'AUGUST', 'SEPTEMBER', 'OCTOBER', 'NOVEMBER',
                                    'DECEMBER'];
    y integer := extract(year from localtimestamp);
    mo integer := extract(month from localtimestamp);
    dd integer := 1;
    h integer := 0;
    mi integer := 0;
    s integer := 0;
    n integer := char_length(t);
    i integer := 1;
    pm boolean := false;
    ampm boolean := false;
    r integer[];
    styled text;
    e text;
    w text;
    rest text;
    ok boolean;
begin
    foreach styled in array ora.ora_date_elements(fmt) loop
        e := case when right(styled, 1) in (chr(1), chr(2)) then left(styled, -1) else styled end;
        continue when e = 'FM';
        if left(e, 1) = '"' then
            if i <= n and substr(t, i, 1) !~ '^[0-9A-Za-z]$' then
                i := i + 1;
            elsif i <= n then
                raise exception 'ORA-01861: literal does not match format string';
            end if;
        elsif e in ('YYYY', 'RRRR', 'YY', 'RR') then
            r := ora.ora_date_digits(t, i, 4);
            i := r[2];
            -- Two digits name a year near this century; more are taken as written.
            y := case when e in ('YYYY', 'RRRR') or r[3] > 2 then r[1]
                      when e = 'YY' or r[1] < 50 then 2000 + r[1]
                      else 1900 + r[1] end;
        elsif e in ('MM', 'DD', 'HH24', 'HH', 'HH12', 'MI', 'SS') then
            r := ora.ora_date_digits(t, i, 2);
            i := r[2];
            case e
                when 'MM' then mo := r[1];
                when 'DD' then dd := r[1];
                when 'HH24' then h := r[1];
                when 'MI' then mi := r[1];
                when 'SS' then s := r[1];
                else h := r[1]; ampm := true;
            end case;
        elsif e in ('AM', 'PM') then
            w := upper(substr(t, i, 2) collate "C");
            if w not in ('AM', 'PM') then
                raise exception 'ORA-01855: AM/A.M. or PM/P.M. required';
            end if;
            pm := w = 'PM';
            i := i + 2;
        elsif e in ('MON', 'MONTH') then
            ok := false;
            rest := upper(substr(t, i) collate "C");
            for m in 1 .. 12 loop
                if left(rest, char_length(months[m])) = months[m] then
                    mo := m;
                    i := i + char_length(months[m]);
                    ok := true;
                elsif left(rest, 3) = left(months[m], 3) then
                    mo := m;
                    i := i + 3;
                    ok := true;
                end if;
                exit when ok;
            end loop;
            if not ok then
                raise exception 'ORA-01843: not a valid month';
            end if;
        else
            raise exception 'ORA-01821: date format not recognized';
        end if;
    end loop;
    while i <= n and substr(t, i, 1) = ' ' loop
        i := i + 1;
    end loop;
    if i <= n then
        raise exception 'ORA-01830: date format picture ends before converting entire input string';
    end if;
    if ampm then
        if h < 1 or h > 12 then
            raise exception 'ORA-01849: hour must be between 1 and 12';
        end if;
        h := h % 12 + case when pm then 12 else 0 end;
    end if;
    if mo < 1 or mo > 12 then
        raise exception 'ORA-01843: not a valid month';
    end if;
    if dd < 1 or dd > 31 then
        raise exception 'ORA-01847: day of month must be between 1 and last day of month';
    end if;
    if dd > ora.ora_days_in_month(y, mo) then
        raise exception 'ORA-01839: date not valid for month specified';
    end if;
    if h > 23 then
        raise exception 'ORA-01850: hour must be between 0 and 23';
    end if;
    if mi > 59 then
        raise exception 'ORA-01851: minutes must be between 0 and 59';
    end if;
    if s > 59 then
        raise exception 'ORA-01852: seconds must be between 0 and 59';
    end if;
    return make_timestamp(y, mo, dd, h, mi, s);
end
$$;

-- TO_DATE(text[, format]): without a format the stored form, else the session's format.
create or replace function ora.ora_to_date(t text, fmt text) returns timestamp
language sql stable parallel safe as $$
select case when t is null or t = '' then null
            when fmt is null or fmt = '' then
                coalesce(ora.ora_stored_date(t), ora.ora_parse_date(t, ora.ora_nls_date_format()))
            else ora.ora_parse_date(t, fmt) end $$;
create or replace function ora.ora_to_date(t timestamp, fmt text) returns timestamp
language sql immutable parallel safe as $$ select t $$;

-- Values written to DATE columns: dates as they are, text as TO_DATE without a format
-- reads it; a number is ORA-00932.
create or replace function ora.ora_date(v timestamp, col text) returns timestamp
language sql immutable parallel safe as $$ select v $$;
create or replace function ora.ora_date(v text, col text) returns timestamp
language sql stable parallel safe as $$ select ora.ora_to_date(v, null) $$;
create or replace function ora.ora_date(v numeric, col text) returns timestamp
language sql immutable parallel safe as $$
select case when v is not null then
    ora.ora_error('ORA-00932: inconsistent datatypes: expected DATE got NUMBER', timestamp 'epoch' + v::float8 * interval '0 seconds') end $$;

-- TO_CHAR(number, format) for the digit formats: 9, 0, '.', 'D', ',', 'G', an FM prefix,
-- a sign as S first or last or MI last; '#' when the digits do not fit.
create or replace function ora.ora_format_number(v numeric, fmt_in text) returns text
language plpgsql immutable strict parallel safe as $$
declare
    fmt text := upper(fmt_in collate "C");
    fm boolean := false;
    sign_at text := 'plain';
    dot integer := 0;
    c text;
    int_fmt text;
    frac_fmt text;
    frac_digits integer;
    int_digits integer;
    scaled numeric;
    digits text;
    int_part text;
    frac_part text;
    first_zero integer;
    out text := '';
    pos integer;
    have integer;
    started boolean := false;
    f text;
    first_digit integer;
    minus boolean;
    lead text;
    body text;
    sgn text;
begin
    if left(fmt, 2) = 'FM' then
        fm := true;
        fmt := substr(fmt, 3);
    end if;
    if left(fmt, 1) = 'S' then
        sign_at := 'first';
        fmt := substr(fmt, 2);
    elsif char_length(fmt) > 2 and right(fmt, 2) = 'MI' then
        sign_at := 'minus';
        fmt := left(fmt, -2);
    elsif char_length(fmt) > 1 and right(fmt, 1) = 'S' then
        sign_at := 'last';
        fmt := left(fmt, -1);
    end if;
    for i in 1 .. char_length(fmt) loop
        c := substr(fmt, i, 1);
        if c in ('.', 'D') then
            if dot > 0 then
                raise exception 'ORA-01481: invalid number format model';
            end if;
            dot := i;
        elsif c not in ('9', '0', ',', 'G') then
            raise exception 'ORA-01481: invalid number format model';
        end if;
    end loop;
    int_fmt := case when dot = 0 then fmt else left(fmt, dot - 1) end;
    frac_fmt := case when dot = 0 then '' else substr(fmt, dot + 1) end;
    if strpos(frac_fmt, ',') > 0 or strpos(frac_fmt, 'G') > 0 then
        raise exception 'ORA-01481: invalid number format model';
    end if;
    frac_digits := char_length(frac_fmt);
    int_digits := char_length(int_fmt) - char_length(translate(int_fmt, '90', ''));
    scaled := round(abs(v) * power(10::numeric, frac_digits));
    digits := scaled::text;
    if char_length(digits) < frac_digits + 1 then
        digits := lpad(digits, frac_digits + 1, '0');
    end if;
    int_part := left(digits, char_length(digits) - frac_digits);
    frac_part := right(digits, frac_digits);
    if int_part = '0' then
        int_part := '';
    end if;
    if char_length(int_part) > int_digits then
        return repeat('#', char_length(fmt) + 1);
    end if;
    first_zero := strpos(int_fmt, '0');
    pos := int_digits - 1;
    have := char_length(int_part);
    for i in 1 .. char_length(int_fmt) loop
        c := substr(int_fmt, i, 1);
        if c in (',', 'G') then
            out := out || case when started then ',' when fm then '' else ' ' end;
            continue;
        end if;
        if pos < have then
            out := out || substr(int_part, have - pos, 1);
            started := true;
        elsif first_zero > 0 and i >= first_zero then
            out := out || '0';
            started := true;
        elsif not fm then
            out := out || ' ';
        end if;
        pos := pos - 1;
    end loop;
    if not started and frac_digits = 0 then
        -- A zero value still shows one digit.
        out := case when right(out, 1) = ' ' then left(out, -1) else out end || '0';
    end if;
    if dot > 0 then
        f := frac_part;
        if fm then
            -- FM drops trailing zeros that the format marks with 9.
            while f <> '' and right(f, 1) = '0' and substr(frac_fmt, char_length(f), 1) = '9' loop
                f := left(f, -1);
            end loop;
        end if;
        out := out || '.' || f;
    end if;
    first_digit := char_length(out) - char_length(ltrim(out, ' ')) + 1;
    minus := v < 0 and scaled <> 0;
    if sign_at <> 'plain' then
        lead := case when fm then '' else left(out, first_digit - 1) end;
        body := substr(out, first_digit);
        return nullif(case sign_at
            when 'first' then lead || case when minus then '-' else '+' end || body
            when 'last' then lead || body || case when minus then '-' else '+' end
            else lead || body || case when minus then '-' when fm then '' else ' ' end
        end, '');
    end if;
    sgn := case when minus then '-' when fm then '' else ' ' end;
    if fm then
        out := sgn || substr(out, first_digit);
    else
        out := left(out, first_digit - 1) || sgn || substr(out, first_digit);
    end if;
    return nullif(out, '');
end
$$;

-- TO_CHAR(number[, format]): without a format as Oracle writes the number.
create or replace function ora.ora_to_char_num(v numeric, fmt text) returns text
language sql immutable parallel safe as $$
select case when v is null then null
            when fmt is null or fmt = '' then ora.ora_text(v)
            else ora.ora_format_number(v, fmt) end $$;
-- TO_CHAR of a value whose type shows only at run time (a bound value): text in the
-- stored date form is a date, other text a number when a format is given.
create or replace function ora.ora_to_char_any(v text, fmt text) returns text
language sql stable parallel safe as $$
select case when v is null or v = '' then null
            when ora.ora_stored_date(v) is not null then ora.ora_to_char_date(ora.ora_stored_date(v), fmt)
            when fmt is null or fmt = '' then v
            else ora.ora_format_number(ora.ora_to_number(v), fmt) end $$;
create or replace function ora.ora_to_char_any(v numeric, fmt text) returns text
language sql immutable parallel safe as $$ select ora.ora_to_char_num(v, fmt) $$;
create or replace function ora.ora_to_char_any(v timestamp, fmt text) returns text
language sql stable parallel safe as $$ select ora.ora_to_char_date(v, fmt) $$;
)SQL";
    // The text is built on the first call, under C++'s thread-safe initialisation of local
    // statics, and later calls return the same object. The reference therefore outlives the call
    // and needs no copy, and it is const because its callers share the one string.
    return sql;
}

}  // namespace oracle
