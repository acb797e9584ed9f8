// The engine's process entry: start-up, the frame loop and shutdown.
int main(int, char**) { return 0; }
