-- The operation record of one day: time of day, access level, text.
CREATE TABLE RECORD (recordtime TEXT, recordpassword TEXT, remarks TEXT);
