package com.game.tallowfen;

import keel.player.KeelPlayer;
import keel.standins.Recorder;

/**
 * Test stand-in of the maker's Android library: records every call and sends the answers a test
 * asks for to the scene object named at Init, through the player's message bridge.
 */
public class LibMain {
    private static final Recorder CALLS = new Recorder();
    private static LibMain latest;
    private static int instances;

    private String objectName = "";

    public LibMain() {
        synchronized (CALLS) {
            ++instances;
            latest = this;
        }
    }

    public void Init(Object activity, String objectName) {
        this.objectName = objectName;
        record("Init " + (activity == null ? "null" : activity.getClass().getName()) + " " + objectName);
    }

    public void Login() { record("Login"); }

    public void LoginOneButton() { record("LoginOneButton"); }

    public void LoginByRole(String roleID) { record("LoginByRole " + roleID); }

    public void SelectRole(String serverID, String roleID, String sdkUID, String channelID) {
        record("SelectRole " + serverID + " " + roleID + " " + sdkUID + " " + channelID);
    }

    public void NameVerify() { record("NameVerify"); }

    public void Destory() { record("Destory"); }

    private static void record(String call) { CALLS.record(call); }

    /** The calls so far, joined by "|", and forgets them. */
    public static String takeCalls() { return CALLS.take(); }

    public static int instances() {
        synchronized (CALLS) {
            return instances;
        }
    }

    /** The latest instance answers with message(argument), from the calling thread. */
    public static void answer(String message, String argument) {
        String target;
        synchronized (CALLS) {
            target = latest == null ? "" : latest.objectName;
        }
        KeelPlayer.sendMessage(target, message, argument);
    }

    /** The same answer sent from a thread of the library's own, as a device library does. */
    public static void answerFromThread(String message, String argument) throws InterruptedException {
        Thread sender = new Thread(() -> answer(message, argument), "libmain-answer");
        sender.start();
        sender.join();
    }
}
