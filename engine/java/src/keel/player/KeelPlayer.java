package keel.player;

/**
 * The player class as Java code sees it: the activity the game runs in, and messages from Java
 * to scene objects of the running game.
 */
public final class KeelPlayer {
    /** The activity the game runs in; set by the activity when it starts. */
    public static volatile Object currentActivity;

    private KeelPlayer() {}

    /**
     * Queues a message for the scene object named objectName: its component method methodName is
     * called with argument on the game's main thread, in the next frame. Any thread may call it.
     */
    public static native void sendMessage(String objectName, String methodName, String argument);
}
