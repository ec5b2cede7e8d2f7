// Linked with the whole of one folder's library and nothing but what that library declares
// (src/CMakeLists.txt): it builds only if the folder needs no other. It is never run.
int main() {
    return 0;
}
