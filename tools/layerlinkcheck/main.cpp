// The entry point of the layer link checks: the check is the link itself, nothing runs.
int main() { return 0; }
