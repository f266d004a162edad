/* Keeps every library non-empty while its folder is being filled. */
extern int zelk_empty_unit;
