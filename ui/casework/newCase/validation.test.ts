import { describe, expect, it } from "vitest";
import { checkDraft, hasDraftErrors, type DraftCheck } from "./validation";

const complete: DraftCheck = {
  contactMethod: "phone",
  title: "Passport",
  mode: "existing",
  constituentId: "p1",
  firstName: "",
  lastName: "",
};

describe("submit validation", () => {
  it.each<[string, Partial<DraftCheck>, [boolean, boolean, boolean]]>([
    ["a complete draft", {}, [false, false, false]],
    [
      "an empty dialog shows all three",
      { contactMethod: null, title: "", constituentId: null },
      [true, true, true],
    ],
    ["a title of blanks", { title: "   " }, [false, true, false]],
    ["no contact method", { contactMethod: null }, [true, false, false]],
    ["no chosen constituent", { constituentId: null }, [false, false, true]],
    ["a new person without names", { mode: "new", constituentId: null }, [false, false, true]],
    [
      "a new person with blank names",
      { mode: "new", firstName: " ", lastName: "  " },
      [false, false, true],
    ],
    [
      "a new person with only a last name",
      { mode: "new", constituentId: null, lastName: "Nguyen" },
      [false, false, false],
    ],
    [
      "a new person with only a first name",
      { mode: "new", constituentId: null, firstName: "Ana" },
      [false, false, false],
    ],
  ])("%s", (_name, change, [method, title, constituent]) => {
    const errors = checkDraft({ ...complete, ...change });
    expect(errors).toEqual({ contactMethod: method, title, constituent });
    expect(hasDraftErrors(errors)).toBe(method || title || constituent);
  });
});
