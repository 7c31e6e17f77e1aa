-- The factory parameter database: the system parameters and one ROI
-- table per camera slot. Values are space-separated integer lists.
CREATE TABLE sysparam (name TEXT PRIMARY KEY, value TEXT);
INSERT INTO sysparam (name, value) VALUES
  ('trigInDelay',   '5 5 5 5 5 5 5 5'),
  ('exposeTime',    '30 30 30 30'),
  ('sharp',         '0 0 0 0'),
  ('contrast',      '50 50 50 50'),
  ('adjustPlus',    '32 32 32 32'),
  ('numFailDetect', '0 0 0 0 1 0 0 0'),
  ('numAllDetect',  '70 70 70 70 70 70 70 70'),
  ('isPswUsed',     '0'),
  ('password',      ''),
  ('system1',       '0 1 0 -1 0 0 0 100 0'),
  ('system2',       '0 10 3 100 5 5 0 0 0 0 0 0 1 0 8000 600 12 60'),
  ('system3',       '0 0 0 1 1 1 1 0 0 0 0'),
  ('system4',       '0 3 100'),
  ('system5',       '30 30 32 32 0 0 50 50 0 0 0 0 0'),
  ('system6',       '30 30 32 32 0 0 50 50 1 1 0 0');

CREATE TABLE cammer0 (name TEXT PRIMARY KEY, value TEXT);
CREATE TABLE cammer1 (name TEXT PRIMARY KEY, value TEXT);
CREATE TABLE cammer2 (name TEXT PRIMARY KEY, value TEXT);
CREATE TABLE cammer3 (name TEXT PRIMARY KEY, value TEXT);
CREATE TABLE cammer4 (name TEXT PRIMARY KEY, value TEXT);
CREATE TABLE cammer5 (name TEXT PRIMARY KEY, value TEXT);
CREATE TABLE cammer6 (name TEXT PRIMARY KEY, value TEXT);
CREATE TABLE cammer7 (name TEXT PRIMARY KEY, value TEXT);

-- Every step of every camera starts with no ROIs.
WITH RECURSIVE step(s) AS (SELECT 0 UNION ALL SELECT s + 1 FROM step WHERE s < 7)
INSERT INTO cammer0 (name, value) SELECT 'detect' || s, '0' FROM step;
INSERT INTO cammer1 SELECT * FROM cammer0;
INSERT INTO cammer2 SELECT * FROM cammer0;
INSERT INTO cammer3 SELECT * FROM cammer0;
INSERT INTO cammer4 SELECT * FROM cammer0;
INSERT INTO cammer5 SELECT * FROM cammer0;
INSERT INTO cammer6 SELECT * FROM cammer0;
INSERT INTO cammer7 SELECT * FROM cammer0;
