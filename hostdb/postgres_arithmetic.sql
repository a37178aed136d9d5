-- The host's arithmetic and date functions on PostgreSQL. The database layer writes a + b,
-- a - b, a * b and a / b as ora_soma, ora_subtrai, ora_vezes and ora_divide, so that a date
-- moves by days (fractions too), a date minus a date gives days, numbers divide exactly, and
-- what the host refuses is refused with its ORA- code. Rerunnable (CREATE OR REPLACE).

CREATE OR REPLACE FUNCTION public.ora_numero(t text) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN t::numeric;
EXCEPTION WHEN invalid_text_representation THEN
  RAISE EXCEPTION USING ERRCODE = '22P02', MESSAGE = 'ORA-01722: invalid number';
END;
$$
;
CREATE OR REPLACE FUNCTION public.ora_erro(mensagem text) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RAISE EXCEPTION USING ERRCODE = '42883', MESSAGE = mensagem;
END;
$$
;
-- A date moved by days, to the whole second, within the host's years.
CREATE OR REPLACE FUNCTION public.ora_dias(d timestamp, n numeric) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  r timestamp;
BEGIN
  IF d IS NULL OR n IS NULL THEN
    RETURN NULL;
  END IF;
  IF abs(n) > 4000000 THEN
    RAISE EXCEPTION USING ERRCODE = '22008', MESSAGE = 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0';
  END IF;
  r := date_trunc('second', d) + make_interval(secs => round(n * 86400)::double precision);
  IF r < timestamp '0001-01-01' OR r >= timestamp '10000-01-01' THEN
    RAISE EXCEPTION USING ERRCODE = '22008', MESSAGE = 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0';
  END IF;
  RETURN r;
END;
$$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a integer, b integer) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a bigint, b bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a text, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_numero(a) + public.ora_numero(b) $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_numero(a) + b $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a numeric, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT a + public.ora_numero(b) $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a timestamp, b numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_dias(a, b) $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a numeric, b timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_dias(b, a) $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a timestamp, b text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_dias(a, public.ora_numero(b)) $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a timestamp, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_erro('ORA-00975: date + date not allowed') $$
;
CREATE OR REPLACE FUNCTION public.ora_soma(a timestamp, b interval) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a integer, b integer) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a bigint, b bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a text, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_numero(a) - public.ora_numero(b) $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_numero(a) - b $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a numeric, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT a - public.ora_numero(b) $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a timestamp, b numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_dias(a, -b) $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a timestamp, b text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_dias(a, -public.ora_numero(b)) $$
;
-- Days between two dates, fractions of a day included.
CREATE OR REPLACE FUNCTION public.ora_subtrai(a timestamp, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale(extract(epoch FROM date_trunc('second', a) - date_trunc('second', b)) / 86400) $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a numeric, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_erro('ORA-00932: inconsistent datatypes: expected NUMBER got DATE') $$
;
CREATE OR REPLACE FUNCTION public.ora_subtrai(a timestamp, b interval) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$
;
CREATE OR REPLACE FUNCTION public.ora_vezes(a integer, b integer) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT a * b $$
;
CREATE OR REPLACE FUNCTION public.ora_vezes(a bigint, b bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT a * b $$
;
CREATE OR REPLACE FUNCTION public.ora_vezes(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a * b $$
;
CREATE OR REPLACE FUNCTION public.ora_vezes(a text, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_numero(a) * public.ora_numero(b) $$
;
CREATE OR REPLACE FUNCTION public.ora_vezes(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_numero(a) * b $$
;
CREATE OR REPLACE FUNCTION public.ora_vezes(a numeric, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT a * public.ora_numero(b) $$
;
CREATE OR REPLACE FUNCTION public.ora_vezes(a timestamp, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_erro('ORA-00932: inconsistent datatypes: expected NUMBER got DATE') $$
;
CREATE OR REPLACE FUNCTION public.ora_vezes(a numeric, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_erro('ORA-00932: inconsistent datatypes: expected NUMBER got DATE') $$
;
-- Exact division: 1/24 is an hour, not 0.
CREATE OR REPLACE FUNCTION public.ora_divide(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale(a / b) $$
;
CREATE OR REPLACE FUNCTION public.ora_divide(a text, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale(public.ora_numero(a) / public.ora_numero(b)) $$
;
CREATE OR REPLACE FUNCTION public.ora_divide(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale(public.ora_numero(a) / b) $$
;
CREATE OR REPLACE FUNCTION public.ora_divide(a numeric, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale(a / public.ora_numero(b)) $$
;
CREATE OR REPLACE FUNCTION public.ora_divide(a timestamp, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_erro('ORA-00932: inconsistent datatypes: expected NUMBER got DATE') $$
;
CREATE OR REPLACE FUNCTION public.ora_divide(a numeric, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT public.ora_erro('ORA-00932: inconsistent datatypes: expected NUMBER got DATE') $$
;
-- The last day of the date's month, at the date's time of day.
CREATE OR REPLACE FUNCTION public.last_day(p timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
  SELECT (date_trunc('month', p) + interval '1 month' - interval '1 day')::date + p::time $$
;
-- TRUNC(date, format) for the formats the host's SQL uses; any other is named and refused.
CREATE OR REPLACE FUNCTION public.trunc(p timestamp, formato text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  CASE upper(formato)
    WHEN 'DD', 'DDD', 'J' THEN RETURN date_trunc('day', p);
    WHEN 'MM', 'MON', 'MONTH', 'RM' THEN RETURN date_trunc('month', p);
    WHEN 'YYYY', 'YYY', 'YY', 'Y', 'YEAR', 'SYYYY', 'SYEAR' THEN RETURN date_trunc('year', p);
    WHEN 'Q' THEN RETURN date_trunc('quarter', p);
    WHEN 'HH', 'HH12', 'HH24' THEN RETURN date_trunc('hour', p);
    WHEN 'MI' THEN RETURN date_trunc('minute', p);
    ELSE RAISE EXCEPTION USING ERRCODE = '22007',
      MESSAGE = 'TRUNC(data, ''' || formato || '''): formato não suportado pelo banco substituto (use DD, MM, Q, YYYY, HH ou MI)';
  END CASE;
END;
$$
;
