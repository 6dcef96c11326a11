package android.content;

/** Test stand-in of the device's context: only a name to tell contexts apart. */
public class Context {
    private final String name;

    public Context(String name) { this.name = name; }

    @Override
    public String toString() { return name; }
}
