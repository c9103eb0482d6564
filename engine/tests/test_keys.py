import unittest

from scribelib.web import is_loopback, key_may_travel, recognition_key


class KeyRules(unittest.TestCase):
    def test_loopback(self):
        for host in ["127.0.0.1", "127.8.9.10", "localhost", "[::1]", "::1", "LOCALHOST", "a.localhost"]:
            with self.subTest(host=host):
                self.assertTrue(is_loopback(host))
        for host in ["10.0.0.1", "192.168.1.1", "example.com", "localhost.example.com", "", "128.0.0.1"]:
            with self.subTest(host=host):
                self.assertFalse(is_loopback(host))

    def test_a_key_travels_over_https_or_to_this_computer(self):
        self.assertTrue(key_may_travel("https://api.example.com/v1/chat/completions"))
        self.assertTrue(key_may_travel("http://127.0.0.1:8080/v1"))
        self.assertTrue(key_may_travel("http://[::1]:8080/v1"))
        self.assertFalse(key_may_travel("http://api.example.com/v1"))
        self.assertFalse(key_may_travel("ftp://127.0.0.1/"))
        self.assertFalse(key_may_travel("https:///nohost"))

    def test_recognition_gets_the_key_only_on_the_summary_host(self):
        key = "sk-x"
        self.assertEqual(recognition_key("https://cloud.example.com", "https://cloud.example.com/v1", key), key)
        self.assertEqual(recognition_key("https://Cloud.Example.com/", "https://cloud.example.com:443/v1", key), key)
        self.assertIsNone(recognition_key("https://cloud.example.com", "https://api.openai.com/v1", key))
        self.assertIsNone(recognition_key("https://cloud.example.com", "https://evil.cloud.example.com/v1", key))
        self.assertIsNone(recognition_key("http://cloud.example.com", "http://cloud.example.com/v1", key))
        self.assertEqual(recognition_key("http://127.0.0.1:9", "http://127.0.0.1:10/v1", key), key)
        self.assertIsNone(recognition_key("http://127.0.0.1:9", "http://localhost:9/v1", key))
        self.assertIsNone(recognition_key("https://cloud.example.com", "https://cloud.example.com/v1", ""))
        self.assertIsNone(recognition_key("https://cloud.example.com", "https://cloud.example.com/v1", None))
        self.assertIsNone(recognition_key("", "", key))


if __name__ == "__main__":
    unittest.main()
