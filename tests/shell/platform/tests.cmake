# This program starts a JVM (through the JNI bridge) with the device stand-ins on its class path.
keel_java_test(${KEEL_TEST_TARGET})
