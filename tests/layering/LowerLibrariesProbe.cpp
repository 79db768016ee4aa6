// Linked with every object of the core, network and history libraries; it is never
// run, only its needed libraries are read (CheckLinkedLibraries.cmake).
int main()
{
    return 0;
}
