// A page that names the word order by its number (0x8006 in a comment is no fault).
void Sample(CSysParam *sys)
{
    const bool order = address == 0x8006;
}
