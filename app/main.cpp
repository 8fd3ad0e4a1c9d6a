// Nalo: configuration tool for alarm and remote-control modems.
int main(int /*argc*/, char** /*argv*/)
{
    return 0;
}
