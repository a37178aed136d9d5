-- SQLite keeps no sequences: one row per sequence, advanced by ORA_NEXTVAL.
CREATE TABLE MORVA_SEQUENCIAS (
  NOME        VARCHAR2(128) NOT NULL PRIMARY KEY,
  VALOR       NUMBER NOT NULL,
  INCREMENTO  NUMBER NOT NULL
)
;
