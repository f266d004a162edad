#define _(s) (s)
