-- The host routines and the few Oracle functions PostgreSQL lacks. Package routines are
-- named schema.package__routine, as the database layer writes their calls.

-- The scratch IN-list is private to each session: rows carry the backend's process id and
-- the view shows a session only its own.
ALTER TABLE morva.clausula_in RENAME TO clausula_in_dados
;
ALTER TABLE morva.clausula_in_dados ADD COLUMN sessao integer NOT NULL DEFAULT pg_backend_pid()
;
CREATE INDEX ix_clausula_in_sessao ON morva.clausula_in_dados (sessao, chave)
;
-- Nothing of a scratch list needs to survive a crash: unlogged, its many small writes in
-- auto-commit wait for no flush to disk.
ALTER TABLE morva.clausula_in_dados SET UNLOGGED
;
CREATE VIEW morva.clausula_in AS
  SELECT chave, numero, data, caracter FROM morva.clausula_in_dados WHERE sessao = pg_backend_pid()
;
CREATE FUNCTION morva.inicia_sessao() RETURNS void LANGUAGE sql AS $$
  DELETE FROM morva.clausula_in_dados WHERE sessao = pg_backend_pid();
$$
;
-- The application role: its password is proved, never sent (SCRAM, RFC 5802). The session
-- asks for a challenge with a nonce of its own (the verifier's salt and work factor, and the
-- nonce followed by ours), answers with ClientKey XOR HMAC(StoredKey, message), and the routine
-- checks that the key so recovered hashes to StoredKey, forgets the nonce whatever the answer,
-- and signs the message with ServerKey. What is stored cannot answer: the answer needs
-- ClientKey. Only these routines (security definer) read the verifier and the nonces.
CREATE TABLE morva.papel_desafio (
  sessao      integer PRIMARY KEY,
  nome_papel  text NOT NULL,
  nonce       text NOT NULL,
  validade    timestamp NOT NULL
)
;
REVOKE ALL ON morva.papel_senha, morva.papel_desafio FROM PUBLIC
;
CREATE FUNCTION morva.hmac_sha256(p_chave bytea, p_mensagem bytea) RETURNS bytea LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog AS $$
DECLARE
  k bytea := p_chave;
  ipad bytea;
  opad bytea;
BEGIN
  IF length(k) > 64 THEN
    k := sha256(k);
  END IF;
  k := k || decode(repeat('00', 64 - length(k)), 'hex');
  ipad := k;
  opad := k;
  FOR i IN 0..63 LOOP
    ipad := set_byte(ipad, i, get_byte(k, i) # 54);
    opad := set_byte(opad, i, get_byte(k, i) # 92);
  END LOOP;
  RETURN sha256(opad || sha256(ipad || p_mensagem));
END;
$$
;
CREATE FUNCTION morva.desafio_papel(p_nome text, p_nonce_cliente text) RETURNS text LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_sal text;
  v_iteracoes numeric;
  v_nonce text := COALESCE(p_nonce_cliente, '') || replace(gen_random_uuid()::text, '-', '')
                  || replace(gen_random_uuid()::text, '-', '');
BEGIN
  IF COALESCE(p_nonce_cliente, '') !~ '^[0-9a-f]{32,128}$' THEN
    RAISE EXCEPTION 'MORVA.DESAFIO_PAPEL: o nonce do cliente é inválido';
  END IF;
  SELECT s.sal, s.iteracoes INTO v_sal, v_iteracoes FROM morva.papel_senha s WHERE s.nome_papel = upper(p_nome);
  -- An unknown role gets a salt all the same: the answer to it is refused like a wrong one.
  v_sal := COALESCE(v_sal, md5('morva-papel:' || upper(p_nome)));
  v_iteracoes := COALESCE(v_iteracoes, 4096);
  INSERT INTO morva.papel_desafio (sessao, nome_papel, nonce, validade)
  VALUES (pg_backend_pid(), upper(p_nome), v_nonce, clock_timestamp() + interval '1 minute')
  ON CONFLICT (sessao) DO UPDATE
     SET nome_papel = EXCLUDED.nome_papel, nonce = EXCLUDED.nonce, validade = EXCLUDED.validade;
  RETURN v_sal || ':' || v_iteracoes::text || ':' || v_nonce;
END;
$$
;
-- The database's signature (hex) when the proof is taken, null when it is not; the nonce is
-- gone either way (a refusal is told by the result, not an error, so that forgetting it is kept).
CREATE FUNCTION morva.set_role(p_nome text, p_prova text) RETURNS text LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_papel text;
  v_nonce text;
  v_validade timestamp;
  v_sal text;
  v_iteracoes numeric;
  v_guardada bytea;
  v_servidor bytea;
  v_mensagem bytea;
  v_assinatura bytea;
  v_chave bytea;
  v_diferenca integer := 0;
BEGIN
  DELETE FROM morva.papel_desafio d WHERE d.sessao = pg_backend_pid()
  RETURNING d.nome_papel, d.nonce, d.validade INTO v_papel, v_nonce, v_validade;
  SELECT s.sal, s.iteracoes, decode(s.chave_guardada, 'hex'), decode(s.chave_servidor, 'hex')
    INTO v_sal, v_iteracoes, v_guardada, v_servidor
    FROM morva.papel_senha s WHERE s.nome_papel = upper(p_nome);
  IF v_nonce IS NULL OR v_papel <> upper(p_nome) OR v_validade < clock_timestamp()
     OR length(v_guardada) IS DISTINCT FROM 32 OR COALESCE(p_prova, '') !~ '^[0-9a-f]{64}$' THEN
    RETURN NULL;
  END IF;
  v_mensagem := convert_to(upper(p_nome) || ',' || v_sal || ',' || v_iteracoes::text || ',' || v_nonce, 'UTF8');
  v_assinatura := morva.hmac_sha256(v_guardada, v_mensagem);
  v_chave := decode(p_prova, 'hex');
  FOR i IN 0..31 LOOP
    v_chave := set_byte(v_chave, i, get_byte(v_chave, i) # get_byte(v_assinatura, i));
  END LOOP;
  v_chave := sha256(v_chave);
  FOR i IN 0..31 LOOP
    v_diferenca := v_diferenca | (get_byte(v_chave, i) # get_byte(v_guardada, i));
  END LOOP;
  IF v_diferenca <> 0 THEN
    RETURN NULL;
  END IF;
  PERFORM set_config('morva.papel', upper(p_nome), false);
  RETURN encode(morva.hmac_sha256(v_servidor, v_mensagem), 'hex');
END;
$$
;
CREATE FUNCTION morva.set_nls_parameters() RETURNS void LANGUAGE sql AS $$
  SELECT set_config('morva.nls_numeric_characters', ',.', false);
$$
;
CREATE FUNCTION morva.pkg_morva__set_empresa(p_empresa numeric) RETURNS void LANGUAGE sql AS $$
  SELECT set_config('morva.empresa', COALESCE(p_empresa::text, ''), false);
$$
;
CREATE FUNCTION morva.pkg_morva__get_empresa() RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT NULLIF(current_setting('morva.empresa', true), '')::numeric;
$$
;
-- The routines that read or write tables, called per lot, label or report, are PL/pgSQL: the
-- session keeps the plan of their query, where an SQL function plans it again in every
-- statement that calls it (the lot queries call one per lot of the day). Each query gives at
-- most one row.
CREATE FUNCTION morva_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia(
    p_a numeric, p_b numeric, p_lote numeric) RETURNS numeric LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT d.id_destino_rebaixado
            FROM morva_pec.lote_abate l JOIN morva_pec.destino_abate d ON d.id_destino_abate = l.id_destino_abate
           WHERE l.id_lote_abate = p_lote);
END
$$
;
CREATE FUNCTION morva_pec.pkg_lote_abate__currais(p_lote numeric) RETURNS text LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT string_agg(DISTINCT c.curral, ', ' ORDER BY c.curral)
    FROM morva_pec.lote_abate_curral c WHERE c.id_lote_abate = p_lote);
END
$$
;
CREATE FUNCTION morva_pec.pkg_lote_abate__nome_pecuarista_lote(p_lote numeric) RETURNS text LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT e.nome FROM morva_pec.lote_abate l JOIN morva_ven.entidade e ON e.id_entidade = l.id_entidade_proprietario
    WHERE l.id_lote_abate = p_lote);
END
$$
;
CREATE FUNCTION morva_pec.pkg_lote_abate__nome_pecuarista(p_ordem numeric) RETURNS text LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT e.nome FROM morva_pec.ordem_compra_gado o JOIN morva_ven.entidade e ON e.id_entidade = o.id_entidade_proprietario
    WHERE o.id_ordem_compra_gado = p_ordem);
END
$$
;
CREATE FUNCTION morva_pec.pkg_lote_abate__propriedade_rural_lote(p_lote numeric) RETURNS text LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT p.cidade || '/' || p.uf FROM morva_pec.lote_abate l
    JOIN morva_pec.propriedade_rural p ON p.id_propriedade_rural = l.id_propriedade_rural
    WHERE l.id_lote_abate = p_lote);
END
$$
;
CREATE FUNCTION morva_pec.pkg_lote_abate__propriedade_rural(p_ordem numeric) RETURNS text LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT p.cidade || '/' || p.uf FROM morva_pec.ordem_compra_gado o
    JOIN morva_pec.propriedade_rural p ON p.id_propriedade_rural = o.id_propriedade_rural
    WHERE o.id_ordem_compra_gado = p_ordem);
END
$$
;
CREATE FUNCTION morva_pec.pkg_especie_gado__especie_gado(p_ordem numeric, p_item numeric, p_lote numeric)
    RETURNS text LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT string_agg(DISTINCT e.descricao, ', ' ORDER BY e.descricao)
    FROM morva_pec.lote_abate_curral c
    JOIN morva_pec.item_recebimento_gado i ON i.id_item_recebimento_gado = c.id_item_recebimento_gado
    JOIN morva_pec.recebimento_gado r ON r.id_recebimento_gado = i.id_recebimento_gado
    JOIN morva_pec.especie_gado e ON e.id_especie_gado = i.id_especie_gado
    WHERE c.id_lote_abate = p_lote AND (p_ordem IS NULL OR r.id_ordem_compra_gado = p_ordem));
END
$$
;
CREATE FUNCTION morva_pec.pkg_nota_fiscal_produtor__concatena_nota_produtor(p_ordem numeric)
    RETURNS text LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN (SELECT string_agg(n.numero_nota_fiscal_produtor, ',' ORDER BY n.id_nota_fiscal_produtor)
    FROM morva_pec.nota_fiscal_produtor n WHERE n.id_ordem_compra_gado = p_ordem);
END
$$
;
CREATE FUNCTION morva_ven.pkg_layout_exp__setar_data_utilizacao(p_layout numeric) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  UPDATE morva_ven.layout_exp SET data_ultima_utilizacao = LOCALTIMESTAMP(0) WHERE id_layout_exp = p_layout;
END
$$
;
CREATE FUNCTION morva_mat.pkg_integracao_log__inserir_log_ecotrace(
    p_id_integracao_recurso numeric, p_datahora text, p_identificador text, p_chave numeric,
    p_situacao text, p_json_envio text, p_json_retorno text, p_mensagem_retorno text)
    RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO morva_mat.integracao_log (id_integracao_log, id_integracao_recurso, data_hora,
      identificador, chave, situacao, json_envio, json_retorno, mensagem_retorno, data_registro)
  VALUES (nextval('morva_mat.sq_integracao_log'), p_id_integracao_recurso, p_datahora,
      p_identificador, p_chave, p_situacao, p_json_envio, p_json_retorno, p_mensagem_retorno,
      LOCALTIMESTAMP(0));
END
$$
;
-- Oracle functions the module's SQL uses.
CREATE FUNCTION public.trunc(p timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
  SELECT date_trunc('day', p);
$$
;
CREATE FUNCTION public.months_between(p1 timestamp, p2 timestamp) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  m integer := (extract(year FROM p1)::integer - extract(year FROM p2)::integer) * 12
             + extract(month FROM p1)::integer - extract(month FROM p2)::integer;
  last1 boolean := p1::date = (date_trunc('month', p1) + interval '1 month' - interval '1 day')::date;
  last2 boolean := p2::date = (date_trunc('month', p2) + interval '1 month' - interval '1 day')::date;
BEGIN
  IF extract(day FROM p1) = extract(day FROM p2) OR (last1 AND last2) THEN
    RETURN m;
  END IF;
  RETURN m + ((extract(day FROM p1) - extract(day FROM p2))
            + (extract(epoch FROM p1::time) - extract(epoch FROM p2::time)) / 86400.0) / 31.0;
END;
$$
;
CREATE FUNCTION public.add_months(p timestamp, n numeric) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  r timestamp := p + make_interval(months => n::integer);
BEGIN
  IF p::date = (date_trunc('month', p) + interval '1 month' - interval '1 day')::date THEN
    RETURN (date_trunc('month', r) + interval '1 month' - interval '1 day')::date + p::time;
  END IF;
  RETURN r;
END;
$$
;
CREATE FUNCTION public.to_char(v numeric, fmt text, nls text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN nls LIKE '%='''',.''%' OR nls LIKE '%='',.%'
              THEN translate(to_char(v, fmt), '.,', ',.')
              ELSE to_char(v, fmt) END;
$$
;
