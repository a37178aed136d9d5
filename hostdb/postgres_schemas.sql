CREATE SCHEMA morva
;
CREATE SCHEMA morva_pec
;
CREATE SCHEMA morva_pcp
;
CREATE SCHEMA morva_ven
;
CREATE SCHEMA morva_mat
;
CREATE SCHEMA morva_fis
;
CREATE SCHEMA morva_fro
;
