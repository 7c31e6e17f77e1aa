-- Camera serial numbers by screen slot; "0" marks a free slot.
CREATE TABLE sysparam (name TEXT PRIMARY KEY, value TEXT);
WITH RECURSIVE slot(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM slot WHERE i < 7)
INSERT INTO sysparam (name, value) SELECT 'serialNB' || i, '0' FROM slot;
