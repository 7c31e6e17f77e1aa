-- Hourly OK (value1) and NG (value2) counts of one statistics day, one row
-- per camera 0..8 and step 0..8 (8 = all), 24 counts each.
CREATE TABLE resstatistics (name TEXT PRIMARY KEY, value1 TEXT, value2 TEXT);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 8),
     zeros(z) AS (SELECT '0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ')
INSERT INTO resstatistics (name, value1, value2)
  SELECT 'C' || c.i || '_D' || d.i, zeros.z, zeros.z FROM n AS c, n AS d, zeros ORDER BY c.i, d.i;
